// Checks a NumPy array against an array parameter, so that the kernel can work on the array's
// own memory: never a copy, as a copy would lose what the kernel writes.
#pragma once

#include <pybind11/numpy.h>

#include "ArraySnapshot.h"
#include "ElementLayout.h"
#include "zyn/Parameter.h"

namespace zynpy {

struct Storage {
  void* data;
  unsigned count;  // elements
  ArraySnapshot snapshot;
};

// The memory of value for parameter, whose layout is layout. value must be a NumPy array of the
// format's dtype in native byte order and of shape (n, ...) as ElementLayout gives it, C-contiguous
// and aligned, with n < 2^32, and writeable if the parameter is written. Throws TypeError (not an
// array, a masked or 0-d array, wrong dtype) or ValueError (shape, layout, read-only) naming the
// parameter and what it takes.
Storage arrayStorage(const zyn::Parameter& parameter, const ElementLayout& layout,
                     const pybind11::handle& value);

// "a writeable C-contiguous float64 array of shape (n, 4)".
std::string expectedArrayText(const zyn::Parameter& parameter);

}  // namespace zynpy
