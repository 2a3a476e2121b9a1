/*
 * Looks a name up in the plugin registry and accepts exactly one match; no match, duplicates and
 * an ambiguous name each throw their own error at the caller's location.
 */
#include "Implementations.h"

#include <vector>

#include "Wording.h"
#include "zynhost/PluginRegistry.h"

namespace zynrun {

zyn::AbstractTaskPluginImplementation& findImplementation(const std::string& name,
                                                          const Location& at) {
  const std::vector<zyn::AbstractTaskPluginImplementation*> found =
      zynhost::findImplementations(name);
  if (found.empty()) {
    throw at.error("unknown implementation " + inQuotes(name) +
                   " (zyn-run list shows the implementations)");
  }
  if (found.size() > 1) {
    const std::vector<std::string> names = zynhost::distinctQualifiedNames(found);
    // Fewer names than matches, such as 1 name for 2 matches, means that some matches share their
    // qualified name. PLUGIN/NAME could not tell those apart, so the advice to use it is left to
    // the case below.
    if (names.size() < found.size()) {
      throw at.error("implementation " + inQuotes(name) + " is registered " +
                     std::to_string(found.size()) +
                     " times, by modules that register the same "
                     "plugin; load only one of them");
    }
    std::string list;
    for (const std::string& each : names) {
      list += (list.empty() ? "" : ", ") + each;
    }
    throw at.error("implementation " + inQuotes(name) + " is ambiguous (" + list +
                   "); name it as PLUGIN/NAME");
  }
  return *found.front();
}

}  // namespace zynrun
