// Synthetic data for benchmarking a kernel over n elements: a buffer of n elements bound to
// each array parameter and a fixed value for each scalar (offsets 0), so that a call over
// [0, n) updates all n target elements.
#pragma once

#include <cstddef>

#include "Buffer.h"
#include "Location.h"
#include "zyn/CpuKernel.h"

namespace zynrun {

// Bytes per element that a call moves: each array's elements are read once, and the elements
// of arrays it writes are also written once more.
struct Traffic {
  std::size_t readOnlyBytes = 0;
  std::size_t writtenBytes = 0;

  std::size_t bytesPerElement() const { return readOnlyBytes + 2 * writtenBytes; }
};

class SyntheticData {
 public:
  // Binds every parameter of kernel; throws a UserError at at for one it cannot bind.
  SyntheticData(zyn::CpuKernel& kernel, unsigned n, const Location& at);

  const Traffic& traffic() const { return m_traffic; }

 private:
  BufferSet m_buffers;
  Traffic m_traffic;
};

}  // namespace zynrun
