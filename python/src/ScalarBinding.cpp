#include "ScalarBinding.h"

#include <pybind11/numpy.h>

#include <cstdint>
#include <cstring>
#include <limits>
#include <string>

#include "ElementLayout.h"

namespace zynpy {

namespace py = pybind11;

namespace {

bool isNumber(const py::handle& value) {
  return !py::isinstance<py::array>(value) && !py::isinstance<py::str>(value) &&
         (PyFloat_Check(value.ptr()) || PyLong_Check(value.ptr()) ||
          py::hasattr(value, "__float__"));
}

double realFrom(const zyn::Parameter& parameter, const py::handle& value, const char* what) {
  if (!isNumber(value)) {
    const char* hint = py::isinstance<py::array>(value)
                           ? " (to read the value from an array's memory, bind at(array, index))"
                           : "";
    throw py::type_error(parameterText(parameter) + " takes " + what + ", not a " +
                         typeNameOf(value) + hint);
  }
  const double real = PyFloat_AsDouble(value.ptr());
  if (real == -1.0 && PyErr_Occurred() != nullptr) {
    PyErr_Clear();
    throw py::value_error(parameterText(parameter) + " takes " + what +
                          " that a double holds, not " + textOf(value));
  }
  return real;
}

std::vector<unsigned char> bytesOf(const void* value, std::size_t size) {
  const auto* bytes = static_cast<const unsigned char*>(value);
  return {bytes, bytes + size};
}

std::vector<unsigned char> uintBytes(const zyn::Parameter& parameter, const py::handle& value) {
  if (py::isinstance<py::array>(value) || !PyIndex_Check(value.ptr())) {
    throw py::type_error(parameterText(parameter) +
                         " takes an integer from 0 to 4294967295, not a " + typeNameOf(value));
  }
  const py::int_ integer = py::reinterpret_steal<py::int_>(PyNumber_Index(value.ptr()));
  if (integer < py::int_(0) || integer > py::int_(std::numeric_limits<std::uint32_t>::max())) {
    throw py::value_error(parameterText(parameter) +
                          " takes an integer from 0 to 4294967295, not " + textOf(integer));
  }
  const auto uint = integer.cast<std::uint32_t>();
  return bytesOf(&uint, sizeof uint);
}

std::vector<unsigned char> vec3Bytes(const zyn::Parameter& parameter, const py::handle& value) {
  const char* expected = "a sequence of 3 or 4 numbers (x, y, z and an unused fourth)";
  if (!py::isinstance<py::sequence>(value) || py::isinstance<py::str>(value)) {
    throw py::type_error(parameterText(parameter) + " takes " + expected + ", not a " +
                         typeNameOf(value));
  }
  const auto sequence = py::reinterpret_borrow<py::sequence>(value);
  if (sequence.size() != 3 && sequence.size() != 4) {
    throw py::value_error(parameterText(parameter) + " takes " + expected + ", not " +
                          std::to_string(sequence.size()) + " of them");
  }
  double components[4] = {0.0, 0.0, 0.0, 0.0};
  for (std::size_t i = 0; i < sequence.size(); ++i) {
    components[i] = realFrom(parameter, sequence[i], "numbers for its components");
  }
  return bytesOf(components, sizeof components);
}

}  // namespace

std::vector<unsigned char> scalarBytes(const zyn::Parameter& parameter, const py::handle& value) {
  const ElementLayout layout = layoutOf(parameter);
  const std::string format = layout.format;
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
  throw py::type_error(parameterText(parameter) + " (" + format +
                       ") takes only a value inside an array: at(array, index)");
}

}  // namespace zynpy
