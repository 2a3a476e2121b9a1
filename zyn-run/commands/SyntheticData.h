// Synthetic data for benchmarking a kernel over n elements: a buffer of n elements bound to
// each array parameter and a fixed value for each scalar (offsets 0), so that a call over
// [0, n) updates all n target elements. Every buffer starts at the same distance from a
// 64-byte boundary: 0 for 64-byte alignment, 16 for arrays as malloc and NumPy give them.
#pragma once

#include <cstddef>
#include <cstdlib>
#include <memory>
#include <vector>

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

// The alignments a benchmark's buffers may have.
inline constexpr std::size_t kCacheLineAlignment = 64;
inline constexpr std::size_t kMallocAlignment = 16;

class SyntheticData {
 public:
  // Binds every parameter of kernel to buffers aligned to alignment (kCacheLineAlignment or
  // kMallocAlignment, and no more); throws a UserError at at for a parameter it cannot bind,
  // and a std::runtime_error (checkMemoryFits) for buffers that cannot fit in memory.
  SyntheticData(zyn::CpuKernel& kernel, unsigned n, std::size_t alignment, const Location& at);

  const Traffic& traffic() const { return m_traffic; }

 private:
  struct Free {
    void operator()(std::byte* storage) const { std::free(storage); }
  };

  std::vector<std::unique_ptr<std::byte, Free>> m_storage;
  Traffic m_traffic;
};

}  // namespace zynrun
