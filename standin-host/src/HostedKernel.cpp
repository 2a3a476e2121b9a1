/*
 * Wraps the CPU kernel that a plugin implementation creates and lets callers bind its parameters
 * by name. The constructor rejects a task of another kind, and the binding methods go through
 * parameter(), so a misspelt name throws instead of being ignored.
 */
#include "zynhost/HostedKernel.h"

#include <stdexcept>
#include <string>

namespace zynhost {

Counted<zyn::Task> createTask(zyn::AbstractTaskPluginImplementation& implementation) {
  return Counted<zyn::Task>(implementation.createTask(nullptr));
}

HostedKernel::HostedKernel(zyn::AbstractTaskPluginImplementation& implementation) {
  const Counted<zyn::Task> task = createTask(implementation);
  m_kernel = dynamic_cast<zyn::CpuKernel*>(task.get());
  if (!m_kernel) {
    throw std::runtime_error(implementation.getPlugin()->getName() + "/" +
                             implementation.getName() + " does not create a CPU kernel");
  }
}

zyn::Parameter& HostedKernel::parameter(const char* name) const {
  zyn::Parameter* found = m_kernel->findParameter(name);
  if (found == nullptr) {
    throw std::runtime_error(std::string("kernel has no parameter ") + name);
  }
  return *found;
}

// The array parameter keeps the address and copies nothing, so data must stay alive while the
// kernel may use it.
void HostedKernel::bindArray(const char* name, void* data, unsigned count) {
  parameter(name)._bind(data, count);
}

void HostedKernel::bindScalarAt(const char* name, void* address) {
  parameter(name)._bind(address, 1);
}

// Unlike bindScalarAt, this copies the bytes into the parameter, so value may be a temporary.
void HostedKernel::setScalarBytes(const char* name, const void* value, std::size_t size) {
  auto* scalar = dynamic_cast<zyn::ScalarParameter*>(&parameter(name));
  if (scalar == nullptr) {
    throw std::runtime_error(std::string(name) + " is not a scalar parameter");
  }
  scalar->setValue(value, size);
}

}  // namespace zynhost
