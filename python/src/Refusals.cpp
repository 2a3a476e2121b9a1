/*
 * Classifies Python values that must not be read as numbers or sequences, returning a phrase for
 * the caller's error message or nullptr. Built-in types are tested with cheap C checks, NumPy's by
 * isinstance against types imported once on first use. The order of tests matters, because bool is
 * an int and a masked array is an ndarray.
 */
#include "Refusals.h"

#include <pybind11/numpy.h>

#include "NumpyAdapter.h"

namespace zynpy {

namespace py = pybind11;

namespace {

// A type kept for the life of the process: never released, as the interpreter may be gone
// when static destructors run.
py::handle typeFrom(const char* module, const char* name) {
  return py::object(py::module_::import(module).attr(name)).release();
}

const py::handle& maskedArrayType() {
  static const py::handle type = typeFrom("numpy.ma", "MaskedArray");
  return type;
}

const py::handle& numpyBoolType() {
  static const py::handle type = typeFrom("numpy", "bool_");
  return type;
}

const py::handle& numpyComplexType() {
  static const py::handle type = typeFrom("numpy", "complexfloating");
  return type;
}

bool isInstance(const py::handle& value, const py::handle& type) {
  // A negative result means the check itself raised, with the Python error already set.
  const int result = PyObject_IsInstance(value.ptr(), type.ptr());
  if (result < 0) {
    throw py::error_already_set();
  }
  return result == 1;
}

}  // namespace

bool isMaskedArray(const py::handle& value) {
  // The ndarray test runs first, so numpy.ma is not imported for values that are no arrays.
  return py::isinstance<py::array>(value) && isInstance(value, maskedArrayType());
}

const char* refusedAsNumber(const py::handle& value) {
  // Quick exit for common numbers, including np.float64, which derives from float. True passes
  // PyLong_Check too, so it is excluded here and refused below.
  if (PyFloat_Check(value.ptr()) || (PyLong_Check(value.ptr()) && !PyBool_Check(value.ptr()))) {
    return nullptr;
  }
  if (PyBool_Check(value.ptr()) || isInstance(value, numpyBoolType())) {
    return "a boolean";
  }
  if (PyComplex_Check(value.ptr()) || isInstance(value, numpyComplexType())) {
    return "a complex number";
  }
  if (PyUnicode_Check(value.ptr()) || PyBytes_Check(value.ptr()) ||
      PyByteArray_Check(value.ptr())) {
    return "text or bytes";
  }
  // Must precede the ndarray branch, which would see only the dtype of the data and let a masked
  // float array through.
  if (isMaskedArray(value)) {
    return "a masked array";
  }
  if (py::isinstance<py::array>(value)) {
    // A 0-d array stands for the number it holds: refused as that number would be.
    switch (factsOf(py::reinterpret_borrow<py::array>(value).dtype()).kind) {
      case 'b':
        return "a boolean";
      case 'c':
        return "a complex number";
      case 'U':
      case 'S':
        return "text or bytes";
      default:
        break;
    }
  }
  // Means only that nothing here refuses the value: a list also ends up here, and the caller must
  // still check that it is a number.
  return nullptr;
}

const char* refusedAsSequence(const py::handle& value) {
  if (PyUnicode_Check(value.ptr()) || PyBytes_Check(value.ptr()) ||
      PyByteArray_Check(value.ptr()) || PyMemoryView_Check(value.ptr())) {
    return "text or bytes";
  }
  if (isMaskedArray(value)) {
    return "a masked array";
  }
  return nullptr;
}

}  // namespace zynpy
