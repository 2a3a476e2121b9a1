// The implementations of the registered plugins, found by name ("NAME", or "PLUGIN/NAME" when
// several plugins have one of that name). zynhost::HostedKernel creates their kernels.
#pragma once

#include <string>
#include <vector>

#include "Location.h"
#include "zyn/TaskPlugin.h"

namespace zynrun {

// Every implementation of every registered plugin, plugins and implementations in
// registration order.
std::vector<zyn::AbstractTaskPluginImplementation*> allImplementations();
// The implementation that name gives; throws a UserError at at when there is none or more
// than one.
zyn::AbstractTaskPluginImplementation& findImplementation(const std::string& name,
                                                          const Location& at);
// "PLUGIN/NAME".
std::string qualifiedName(const zyn::AbstractTaskPluginImplementation& implementation);

}  // namespace zynrun
