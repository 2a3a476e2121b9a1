/*
 * Wraps one kernel of the plugin so that a benchmark can drive it by names. The constructor finds
 * the implementation, creates its task and keeps it as a CPU kernel; arrays and scalars are then
 * set through parameter(), which looks each one up. A failed lookup throws std::runtime_error at
 * once. Bind the arrays and set the scalars before the first run.
 */
#include "BenchmarkKernel.h"

#include <stdexcept>

#include "zyn/TaskPlugin.h"
#include "zynhost/Module.h"
#include "zynhost/PluginRegistry.h"

namespace zynbench {
namespace {

// The plugin module, loaded once and unloaded at exit.
zyn::TaskPlugin& axpyPlugin() {
  // If loading throws, the static stays uninitialised and the next call tries again.
  static zynhost::Module module(ZYN_PLUGIN_MODULE);
  zyn::TaskPlugin* plugin = zynhost::findPlugin("Math.BLAS.AXPY");
  if (plugin == nullptr) {
    throw std::runtime_error("plugin Math.BLAS.AXPY is not registered");
  }
  return *plugin;
}

}  // namespace

BenchmarkKernel::BenchmarkKernel(const std::string& implementationName) {
  zyn::AbstractTaskPluginImplementation* implementation =
      axpyPlugin().findImplementation(implementationName);
  if (implementation == nullptr) {
    throw std::runtime_error("no implementation " + implementationName);
  }
  // The cast gives null for a null task as well as for a task of another type, so one test covers
  // both.
  auto* kernel = dynamic_cast<zyn::CpuKernel*>(implementation->createTask(nullptr));
  if (kernel == nullptr) {
    throw std::runtime_error(implementationName + " did not create a CPU kernel");
  }
  m_kernel = kernel;
}

zyn::Parameter& BenchmarkKernel::parameter(const char* name) const {
  zyn::Parameter* found = m_kernel->findParameter(name);
  if (found == nullptr) {
    throw std::runtime_error(std::string("kernel has no parameter ") + name);
  }
  return *found;
}

void BenchmarkKernel::bindArray(const char* name, void* data, unsigned count) {
  parameter(name)._bind(data, count);
}

// The size is that of the type given to setScalar, so the argument's type matters: 1.0f passes 4
// bytes where 1.0 passes 8.
void BenchmarkKernel::setScalarBytes(const char* name, const void* value, std::size_t size) {
  auto* scalar = dynamic_cast<zyn::ScalarParameter*>(&parameter(name));
  if (scalar == nullptr) {
    throw std::runtime_error(std::string(name) + " is not a scalar parameter");
  }
  scalar->setValue(value, size);
}

}  // namespace zynbench
