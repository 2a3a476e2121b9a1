// The plugin modules loaded into this process, and the implementations they register.
// Modules stay loaded until the process ends: kernels made from them may outlive any Python
// object that could own the module.
#pragma once

#include <string>
#include <vector>

#include "zyn/TaskPlugin.h"

namespace zynpy {

// The plugin module built beside the host library (libzynCore).
std::string defaultModulePath();
// Loads the module at path unless it is loaded already, with the GIL released while it loads.
// Throws ValueError for a path that names no regular file and OSError with the loader's
// message when loading fails.
void loadModule(const std::string& path);
// At import: the module named by ZYNAXPY_PLUGIN when it is set, else the one beside the host
// library when it exists.
void loadPluginModules();
// The canonical paths of the loaded modules, in load order.
std::vector<std::string> loadedModules();

// The implementation registered as NAME or PLUGIN/NAME. Throws ValueError when none or more
// than one is.
zyn::AbstractTaskPluginImplementation& findImplementation(const std::string& name);

}  // namespace zynpy
