/*
 * Converts a Python value to the raw bytes of a kernel's scalar parameter. scalarBytes picks a
 * converter by the layout's format name; each one checks the type, then the range or length, and
 * packs native doubles or a 32-bit unsigned integer through bytesOf. Vector components go through
 * the same realFrom as a single number, so both refuse the same values. Wrong types raise
 * TypeError, and numbers out of range or sequences of the wrong length raise ValueError.
 */
#include "ScalarBinding.h"

#include <pybind11/numpy.h>

#include <cstdint>
#include <cstring>
#include <limits>
#include <string>
#include <string_view>

#include "ElementLayout.h"
#include "Refusals.h"

namespace zynpy {

namespace py = pybind11;

namespace {

// A 0-d array is a number, as NumPy treats it; other arrays are not.
bool isNumber(const py::handle& value) {
  if (py::isinstance<py::array>(value)) {
    return py::reinterpret_borrow<py::array>(value).ndim() == 0;
  }
  // Strings are ruled out first; otherwise __float__ is enough, which admits NumPy scalars such as
  // np.float32 that do not derive from float.
  return !py::isinstance<py::str>(value) &&
         (PyFloat_Check(value.ptr()) || PyLong_Check(value.ptr()) ||
          py::hasattr(value, "__float__"));
}

double realFrom(const zyn::Parameter& parameter, const py::handle& value, const char* what) {
  // Refusals come before isNumber, since True and 0-d boolean arrays would pass it and be read as
  // 1.0 or 0.0.
  if (const char* refused = refusedAsNumber(value)) {
    throw py::type_error(parameterText(parameter) + " takes " + what + ", not " + refused + " (" +
                         typeNameOf(value) + ")");
  }
  if (!isNumber(value)) {
    const char* hint = py::isinstance<py::array>(value)
                           ? " (to read the value from an array's memory, bind at(array, index))"
                           : "";
    throw py::type_error(parameterText(parameter) + " takes " + what + ", not a " +
                         typeNameOf(value) + hint);
  }
  const double real = PyFloat_AsDouble(value.ptr());
  // -1.0 is both a valid result and the error marker, so the error indicator decides. For example,
  // 10**400 overflows a double and ends as ValueError. The pending error is cleared before textOf
  // runs more Python code.
  if (real == -1.0 && PyErr_Occurred() != nullptr) {
    PyErr_Clear();
    throw py::value_error(parameterText(parameter) + " takes " + what +
                          " that a double holds, not " + textOf(value));
  }
  return real;
}

ScalarBytes bytesOf(const void* value, std::size_t size) {
  ScalarBytes bytes;
  std::memcpy(bytes.bytes.data(), value, size);
  bytes.size = size;
  return bytes;
}

ScalarBytes uintBytes(const zyn::Parameter& parameter, const py::handle& value) {
  // ndarray's type has an index slot whatever the array's shape, so PyIndex_Check alone would let
  // arrays through; booleans have one too and are caught by refusedAsNumber. A float such as 3.0
  // has none and is refused even though it is whole.
  if (py::isinstance<py::array>(value) || !PyIndex_Check(value.ptr()) ||
      refusedAsNumber(value) != nullptr) {
    throw py::type_error(parameterText(parameter) +
                         " takes an integer from 0 to 4294967295, not a " + typeNameOf(value));
  }
  const py::int_ integer = py::reinterpret_steal<py::int_>(PyNumber_Index(value.ptr()));
  // Compared as Python integers of unlimited size, before narrowing: 4294967295 passes, while
  // 4294967296 gets this message instead of failing in the cast.
  if (integer < py::int_(0) || integer > py::int_(std::numeric_limits<std::uint32_t>::max())) {
    throw py::value_error(parameterText(parameter) +
                          " takes an integer from 0 to 4294967295, not " + textOf(integer));
  }
  const auto uint = integer.cast<std::uint32_t>();
  return bytesOf(&uint, sizeof uint);
}

ScalarBytes vec3Bytes(const zyn::Parameter& parameter, const py::handle& value) {
  const char* expected = "a sequence of 3 or 4 numbers (x, y, z and an unused fourth)";
  if (const char* refused = refusedAsSequence(value)) {
    throw py::type_error(parameterText(parameter) + " takes " + expected + ", not " + refused +
                         " (" + typeNameOf(value) + ")");
  }
  if (!py::isinstance<py::sequence>(value)) {
    throw py::type_error(parameterText(parameter) + " takes " + expected + ", not a " +
                         typeNameOf(value));
  }
  const auto sequence = py::reinterpret_borrow<py::sequence>(value);
  if (sequence.size() != 3 && sequence.size() != 4) {
    throw py::value_error(parameterText(parameter) + " takes " + expected + ", not " +
                          std::to_string(sequence.size()) + " of them");
  }
  // Three numbers leave the fourth at 0.0, so (1, 2, 3) is stored as 1.0, 2.0, 3.0, 0.0. All four
  // doubles, 32 bytes, are passed on either way.
  double components[4] = {0.0, 0.0, 0.0, 0.0};
  for (std::size_t i = 0; i < sequence.size(); ++i) {
    components[i] = realFrom(parameter, sequence[i], "numbers for its components");
  }
  return bytesOf(components, sizeof components);
}

}  // namespace

ScalarBytes scalarBytes(const zyn::Parameter& parameter, const ElementLayout& layout,
                        const py::handle& value) {
  const std::string_view format = layout.format;
  if (format == "Real") {
    const double real = realFrom(parameter, value, "a number");
    return bytesOf(&real, sizeof real);
  }
  if (format == "UInt") {
    return uintBytes(parameter, value);
  }
  if (format == "Vec3") {
    return vec3Bytes(parameter, value);
  }
  // Any other format has no conversion from a plain Python value, whatever that value is.
  throw py::type_error(parameterText(parameter) + " (" + std::string(format) +
                       ") takes only a value inside an array: at(array, index)");
}

}  // namespace zynpy
