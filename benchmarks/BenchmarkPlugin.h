// The plugin module under benchmark, loaded through the stand-in host on first use.
#pragma once

#include <string>

#include "zyn/TaskPlugin.h"

namespace zynbench {

// The plugin's implementation of that name; throws std::runtime_error if there is none.
zyn::AbstractTaskPluginImplementation& implementation(const std::string& name);

}  // namespace zynbench
