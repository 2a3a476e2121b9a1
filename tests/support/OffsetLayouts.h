// The offset kernels by storage layout: doubles per source and target element, whether the
// factor is an array with an offset of its own or a scalar, and the whole-array kernel that each
// equals at offsets zero.
#pragma once

#include "PluginTest.h"

namespace zyntest {

struct OffsetLayout {
  const char* kernel;
  const char* wholeArrayKernel;
  unsigned stride;  // doubles per source and target element; Vec3 elements have four
  bool factorArray;
};

inline constexpr OffsetLayout kOffsetLayouts[] = {
    {"REALn_REAL_REALn_offset", "REALn__REAL_REALn", 1, false},
    {"REAL3n_REAL_REAL3n_offset", "REAL3n_REAL_REAL3n", 4, false},
    {"REAL3n_REALn_REAL3n_offset", "REAL3n_REAL_REAL3", 4, true},
};

// Gives the kernel its offsets; factor only where the layout has a factor array.
void setOffsets(Kernel& kernel, const OffsetLayout& layout, unsigned source, unsigned target,
                unsigned factor);

}  // namespace zyntest
