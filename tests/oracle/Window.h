// The offset kernels' window rule as the models apply it: for a range [begin, end) and an
// array's offset and count, the window is [begin + offset, end + offset) modulo 2^32 with both
// indices then cut to count; the windows of one call are walked in step until one is used up.
#pragma once

#include <algorithm>
#include <cstdint>

namespace zyntest {

// The first element of an array's window and how many it holds.
struct ModelWindow {
  std::uint32_t first;
  std::uint32_t length;
};

inline ModelWindow modelWindow(std::uint32_t begin, std::uint32_t end, std::uint32_t offset,
                               std::uint32_t count) {
  // Unsigned arithmetic wraps modulo 2^32.
  const std::uint32_t first = std::min(begin + offset, count);
  const std::uint32_t last = std::min(end + offset, count);
  return {first, first < last ? last - first : 0};
}

}  // namespace zyntest
