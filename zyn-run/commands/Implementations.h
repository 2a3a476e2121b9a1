// The implementation a job or option names ("NAME", or "PLUGIN/NAME" when several plugins have
// one of that name), with zyn-run's errors. zynhost::HostedKernel creates its kernels.
#pragma once

#include <string>

#include "Location.h"
#include "zyn/TaskPlugin.h"

namespace zynrun {

// The implementation that name gives; throws a UserError at at when there is none or more
// than one.
zyn::AbstractTaskPluginImplementation& findImplementation(const std::string& name,
                                                          const Location& at);

}  // namespace zynrun
