// A kernel created from one implementation and held by a counted reference, with what a host
// does to it: bind its parameters to the host's storage and run ranges. The one way in which
// the stand-in's users (tests, benchmarks, zyn-run) create tasks.
#pragma once

#include <cstddef>
#include <vector>

#include "zyn/CpuKernel.h"
#include "zyn/Export.h"
#include "zyn/TaskPlugin.h"
#include "zynhost/Counted.h"

namespace zynhost {

// A new task of implementation, held; the implementation's exception passes on.
ZYN_CORE_API Counted<zyn::Task> createTask(zyn::AbstractTaskPluginImplementation& implementation);

class ZYN_CORE_API HostedKernel {
 public:
  // Creates a kernel; throws std::runtime_error, naming the implementation, if the
  // implementation makes no CPU kernel, after releasing the task it made.
  explicit HostedKernel(zyn::AbstractTaskPluginImplementation& implementation);

  zyn::CpuKernel& get() const { return *m_kernel; }
  // The parameter of that name; throws std::runtime_error if there is none.
  zyn::Parameter& parameter(const char* name) const;

  template <class T>
  void bindArray(const char* name, std::vector<T>& storage) {
    bindArray(name, storage.data(), static_cast<unsigned>(storage.size()));
  }
  void bindArray(const char* name, void* data, unsigned count);
  // Binds the scalar to a value at address, for instance inside another parameter's array.
  void bindScalarAt(const char* name, void* address);
  // Gives the scalar its own copy of value.
  template <class T>
  void setScalar(const char* name, const T& value) {
    setScalarBytes(name, &value, sizeof value);
  }

  // Runs [begin, end) through the kernel's range callback on this thread.
  void run(unsigned begin, unsigned end) { m_kernel->runRange({begin, end}); }
  // Releases the kernel; its parameters go with it unless held elsewhere.
  void release() { m_kernel = nullptr; }

 private:
  void setScalarBytes(const char* name, const void* value, std::size_t size);

  Counted<zyn::CpuKernel> m_kernel;
};

}  // namespace zynhost
