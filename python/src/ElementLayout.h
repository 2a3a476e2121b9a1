// How an element of each host format looks as NumPy data, from the host's element type table
// (zynhost/ElementTypes.h): the dtype of its numbers and the trailing dimensions of an array of
// such elements (Vec3: (n, 4); Matrix3x3: (n, 3, 4)).
#pragma once

#include <pybind11/numpy.h>

#include <string>
#include <vector>

#include "zyn/Parameter.h"

namespace zynpy {

struct ElementLayout {
  const char* format;                       // the host's type name, "Vec3"
  pybind11::dtype dtype;                    // float64 or uint32, native byte order
  std::vector<pybind11::ssize_t> trailing;  // dimensions after n
  std::size_t bytes() const;                // size of one element
  std::string dtypeText() const;            // "float64"
  std::string shapeText() const;            // "(n, 4)"
};

// The layout of parameter's format; throws TypeError naming the parameter when the module
// knows no NumPy layout for it.
ElementLayout layoutOf(const zyn::Parameter& parameter);

// str(value).
std::string textOf(const pybind11::handle& value);
// The name of value's type, "list".
std::string typeNameOf(const pybind11::handle& value);

// "parameter "target"".
std::string parameterText(const zyn::Parameter& parameter);

}  // namespace zynpy
