/*
 * Loads the plugin module on the first call and looks up an implementation by name, throwing when
 * either the plugin or the implementation is not found, so that callers get a reference and need
 * no null test.
 */
#include "BenchmarkPlugin.h"

#include <stdexcept>

#include "zynhost/Module.h"
#include "zynhost/PluginRegistry.h"

namespace zynbench {

zyn::AbstractTaskPluginImplementation& implementation(const std::string& name) {
  // Loaded once and unloaded at exit.
  static zynhost::Module module(ZYN_PLUGIN_MODULE);
  zyn::TaskPlugin* plugin = zynhost::findPlugin("Math.BLAS.AXPY");
  if (plugin == nullptr) {
    throw std::runtime_error("plugin Math.BLAS.AXPY is not registered");
  }
  zyn::AbstractTaskPluginImplementation* found = plugin->findImplementation(name);
  if (found == nullptr) {
    throw std::runtime_error("no implementation " + name);
  }
  return *found;
}

}  // namespace zynbench
