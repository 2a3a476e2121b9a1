// Converts a Python value into the bytes of a scalar parameter: a number for a Real, an
// integer from 0 to 2^32 - 1 for a UInt, three or four numbers for a Vec3 (the fourth, which
// no kernel reads, is 0 when left out).
#pragma once

#include <pybind11/pybind11.h>

#include <vector>

#include "zyn/Parameter.h"

namespace zynpy {

// Throws TypeError (wrong kind of value) or ValueError (out of range) naming the parameter.
std::vector<unsigned char> scalarBytes(const zyn::Parameter& parameter,
                                       const pybind11::handle& value);

}  // namespace zynpy
