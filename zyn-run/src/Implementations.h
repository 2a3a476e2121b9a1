// The implementations of the registered plugins: found by name ("NAME", or "PLUGIN/NAME" when
// several plugins have one of that name) and asked for kernels.
#pragma once

#include <string>
#include <vector>

#include "Location.h"
#include "zyn/CountedRef.h"
#include "zyn/CpuKernel.h"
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

// Holds a new task of implementation in task.
void createTask(zyn::AbstractTaskPluginImplementation& implementation,
                zyn::CountedRef<zyn::Task>& task);
// Holds a new kernel of implementation in kernel; throws std::runtime_error when the task it
// creates is not a CPU kernel.
void createKernel(zyn::AbstractTaskPluginImplementation& implementation,
                  zyn::CountedRef<zyn::CpuKernel>& kernel);

}  // namespace zynrun
