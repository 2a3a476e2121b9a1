#include "ResizeGuard.h"

#include <pybind11/numpy.h>

namespace zynpy {

namespace py = pybind11;

namespace {

// The last ndarray of array's chain of bases: the one that owns the data, when an array does.
py::handle owner(py::handle array) {
  for (;;) {
    const py::object base = py::reinterpret_borrow<py::array>(array).base();
    if (!py::isinstance<py::array>(base)) {
      return array;
    }
    array = base;
  }
}

}  // namespace

void ResizeGuard::hold(const py::handle& array) {
  const py::handle owning = owner(array);
  if (!PyType_SUPPORTS_WEAKREFS(Py_TYPE(owning.ptr()))) {
    return;
  }
  PyObject* reference = PyWeakref_NewRef(owning.ptr(), nullptr);
  if (reference == nullptr) {
    throw py::error_already_set();
  }
  m_references.push_back(py::reinterpret_steal<py::object>(reference));
}

}  // namespace zynpy
