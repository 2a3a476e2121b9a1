/*
 * Wraps the host's lookup by name: a hit is returned by reference, and a miss becomes an error at
 * the place that gave the name, with advice that fits the cause.
 */
#include "Implementations.h"

#include "Wording.h"
#include "zynhost/PluginRegistry.h"

namespace zynrun {

zyn::AbstractTaskPluginImplementation& findImplementation(const std::string& name,
                                                          const Location& at) {
  using Outcome = zynhost::ImplementationLookup::Outcome;
  const zynhost::ImplementationLookup lookup = zynhost::lookUpImplementation(name);
  if (lookup.implementation == nullptr) {
    // The last case is the remaining outcome, a bare name that needs its plugin in front.
    const char* help = lookup.outcome == Outcome::Unknown
                           ? " (zyn-run list shows the implementations)"
                       : lookup.outcome == Outcome::RegisteredTwice ? "; load only one of them"
                                                                    : "; name it as PLUGIN/NAME";
    throw at.error(lookup.whyNotFound(inQuotes(name)) + help);
  }
  return *lookup.implementation;
}

}  // namespace zynrun
