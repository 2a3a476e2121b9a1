/*
 * Wraps dtype accessors and NumPy's C flag macros in plain functions, so callers get ints and a
 * struct without including NumPy's C headers themselves.
 */
#include "NumpyAdapter.h"

// Must come before the NumPy include, which reads it to hide the API deprecated since 1.7.
#define NPY_NO_DEPRECATED_API NPY_1_7_API_VERSION
#include <numpy/ndarraytypes.h>

namespace zynpy {

namespace py = pybind11;

DtypeFacts factsOf(const py::dtype& dtype) {
  return {dtype.num(), dtype.kind(), dtype.byteorder(), dtype.itemsize()};
}

int alignedFlag() { return NPY_ARRAY_ALIGNED; }
int writeableFlag() { return NPY_ARRAY_WRITEABLE; }
int bindableFlags(bool written) {
  return NPY_ARRAY_C_CONTIGUOUS | NPY_ARRAY_ALIGNED | (written ? NPY_ARRAY_WRITEABLE : 0);
}

PyTypeObject* ndarrayType() {
  // Never released: the interpreter may be gone when static destructors run.
  static PyTypeObject* const type = reinterpret_cast<PyTypeObject*>(
      py::object(py::module_::import("numpy").attr("ndarray")).release().ptr());
  return type;
}

}  // namespace zynpy
