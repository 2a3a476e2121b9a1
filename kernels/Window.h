// Windows of the offset kernels: the stretch of one array that a range reaches once it is
// shifted by that array's offset.
#pragma once

#include <algorithm>

#include "Range.h"

namespace axpy {

// [begin + offset, end + offset), both sums modulo 2^32, then each index cut to count: the
// window never reaches outside [0, count). A window whose begin is not below its end is empty.
inline Range window(Range range, unsigned offset, unsigned count) {
  Range shifted(range.begin() + offset, range.end() + offset);
  shifted.begin() = std::min(shifted.begin(), count);
  shifted.end() = std::min(shifted.end(), count);
  return shifted;
}

// Windows are walked in step, so a call updates as many pairs as its shortest window holds.
inline unsigned pairCount(Range a, Range b) { return std::min(a.size(), b.size()); }
inline unsigned pairCount(Range a, Range b, Range c) { return std::min(pairCount(a, b), c.size()); }

}  // namespace axpy
