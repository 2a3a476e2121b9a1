// The task plugins that loaded modules have registered, and their implementations found by
// name, for the host side to query.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "zyn/Export.h"
#include "zyn/TaskPlugin.h"

namespace zynhost {

// The registered plugins in registration order.
ZYN_CORE_API std::vector<zyn::TaskPlugin*> registeredPlugins();
// The plugin of that name, or null.
ZYN_CORE_API zyn::TaskPlugin* findPlugin(const zyn::ZynString& name);

// Every implementation of every registered plugin, plugins and implementations in
// registration order.
ZYN_CORE_API std::vector<zyn::AbstractTaskPluginImplementation*> allImplementations();
// "PLUGIN/NAME".
ZYN_CORE_API std::string qualifiedName(const zyn::AbstractTaskPluginImplementation& implementation);
// The implementations that name gives, in registration order: every one called NAME, or for
// "PLUGIN/NAME" those of that name in plugins of that name. More than one for a NAME that
// several plugins use, or for a plugin registered more than once (its module loaded twice).
ZYN_CORE_API std::vector<zyn::AbstractTaskPluginImplementation*> findImplementations(
    std::string_view name);

// What a name that a user gives finds among the registered implementations.
struct ImplementationLookup {
  enum class Outcome {
    Found,            // exactly one implementation
    Unknown,          // none
    Ambiguous,        // several plugins have one of that name: candidates names them
    RegisteredTwice,  // a plugin is registered more than once (its module loaded twice)
  };

  Outcome outcome;
  zyn::AbstractTaskPluginImplementation* implementation;  // the one found; null otherwise
  std::size_t matches;                                    // implementations the name gives
  std::vector<std::string> candidates;  // for Ambiguous, PLUGIN/NAME of each, as registered

  // Why no one implementation was found, naming the name as quotedName: 'unknown
  // implementation "X"', 'implementation "X" is registered 2 times, by modules that register
  // the same plugin', 'implementation "X" is ambiguous (Left/X, Right/X)'; a host adds what the
  // user can do. Empty for Found.
  ZYN_CORE_API std::string whyNotFound(std::string_view quotedName) const;
};

// Looks name up as findImplementations does. RegisteredTwice wins over Ambiguous: loading one
// module less may be all the user has to do.
ZYN_CORE_API ImplementationLookup lookUpImplementation(std::string_view name);

}  // namespace zynhost
