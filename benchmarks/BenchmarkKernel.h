// A kernel of the plugin module under benchmark, created through the stand-in host, bound to
// the benchmark's own storage and run one range at a time on the calling thread.
#pragma once

#include <string>

#include "zyn/CountedRef.h"
#include "zyn/CpuKernel.h"

namespace zynbench {

class BenchmarkKernel {
 public:
  // Creates a kernel of the named implementation; the module is loaded on first use.
  explicit BenchmarkKernel(const std::string& implementationName);

  // Binds the array parameter name to count elements at data.
  void bindArray(const char* name, void* data, unsigned count);
  // Gives the scalar parameter name its own copy of value.
  template <class T>
  void setScalar(const char* name, const T& value) {
    setScalarBytes(name, &value, sizeof value);
  }
  // Runs [begin, end) through the kernel's range callback on this thread.
  void run(unsigned begin, unsigned end) { m_kernel->runRange({begin, end}); }

 private:
  zyn::Parameter& parameter(const char* name) const;
  void setScalarBytes(const char* name, const void* value, std::size_t size);

  zyn::CountedRef<zyn::CpuKernel> m_kernel;
};

}  // namespace zynbench
