// The task plugins that loaded modules have registered, and their implementations found by
// name, for the host side to query.
#pragma once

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
// The qualified names of implementations, each once, in the order first met: fewer names than
// implementations when some plugin is registered more than once.
ZYN_CORE_API std::vector<std::string> distinctQualifiedNames(
    const std::vector<zyn::AbstractTaskPluginImplementation*>& implementations);

}  // namespace zynhost
