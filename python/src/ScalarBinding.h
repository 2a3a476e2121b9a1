// Converts a Python value into the bytes of a scalar parameter: a number for a Real, an
// integer from 0 to 2^32 - 1 for a UInt, three or four numbers for a Vec3 (the fourth, which
// no kernel reads, is 0 when left out).
#pragma once

#include <pybind11/pybind11.h>

#include <array>
#include <cstddef>

#include "ElementLayout.h"
#include "zyn/Parameter.h"

namespace zynpy {

// The bytes of a scalar value: a Vec3, the largest, is four doubles.
struct ScalarBytes {
  std::array<unsigned char, 32> bytes;
  std::size_t size = 0;
};

// The value for parameter, whose layout is layout. Throws TypeError (wrong kind of value) or
// ValueError (out of range) naming the parameter.
ScalarBytes scalarBytes(const zyn::Parameter& parameter, const ElementLayout& layout,
                        const pybind11::handle& value);

}  // namespace zynpy
