/*
 * Decides whether a NumPy array can serve as a parameter's storage, and returns its data pointer,
 * element count and a snapshot for later comparison. arrayStorage first tries fitsAsIs, which
 * answers yes or no without a reason. What fails there goes through the same conditions one at a
 * time, either to be refused with a specific message or to be accepted after all, as an ndarray
 * subclass can be.
 */
#include "ArrayBinding.h"

#include <limits>
#include <string>

#include "ElementLayout.h"
#include "NumpyAdapter.h"
#include "Refusals.h"
#include "zynhost/ParameterAccess.h"

namespace zynpy {

namespace py = pybind11;

namespace {

// Written as Python prints a tuple: (5, 4) for two axes, and (5,) with its comma for one.
std::string shapeText(const py::array& array) {
  std::string text = "(";
  for (py::ssize_t axis = 0; axis < array.ndim(); ++axis) {
    text += (axis == 0 ? "" : ", ") + std::to_string(array.shape(axis));
  }
  return text + (array.ndim() == 1 ? ",)" : ")");
}

// Axis 0 is the element count and is left free. With trailing {4}, (7, 4) and (0, 4) pass, while
// (7, 3) and (7,) fail.
bool hasShape(const py::array& array, const ElementLayout& layout) {
  if (array.ndim() != static_cast<py::ssize_t>(layout.trailing.size()) + 1) {
    return false;
  }
  for (std::size_t i = 0; i < layout.trailing.size(); ++i) {
    if (array.shape(static_cast<py::ssize_t>(i) + 1) != layout.trailing[i]) {
      return false;
    }
  }
  return true;
}

// The common case, checked without building any Python object: an exact ndarray of the
// format's own dtype object, with the shape and flags the parameter needs.
bool fitsAsIs(const py::array& array, const ElementLayout& layout, bool written) {
  const int required = bindableFlags(written);
  // The dtypes are compared by object identity, so an equal dtype held in another object fails
  // here and is left to the slower comparison in arrayStorage. The dimension test must come before
  // shape(0), which needs at least one axis.
  if ((array.flags() & required) != required || array.dtype().ptr() != layout.dtype.ptr() ||
      array.ndim() != static_cast<py::ssize_t>(layout.trailing.size()) + 1 ||
      array.shape(0) > std::numeric_limits<unsigned>::max()) {
    return false;
  }
  for (std::size_t i = 0; i < layout.trailing.size(); ++i) {
    if (array.shape(static_cast<py::ssize_t>(i) + 1) != layout.trailing[i]) {
      return false;
    }
  }
  return true;
}

}  // namespace

std::string expectedArrayText(const zyn::Parameter& parameter) {
  const ElementLayout layout = layoutOf(parameter);
  return std::string(zynhost::isWritten(parameter) ? "a writeable " : "a ") + "C-contiguous " +
         layout.dtypeText() + " array of shape " + layout.shapeText() + " (" + layout.format + ")";
}

Storage arrayStorage(const zyn::Parameter& parameter, const ElementLayout& layout,
                     const py::handle& value) {
  const bool written = zynhost::isWritten(parameter);
  // An exact type match keeps out subclasses, masked arrays among them, which need the checks
  // further down.
  if (Py_TYPE(value.ptr()) == ndarrayType()) {
    const auto array = py::reinterpret_borrow<py::array>(value);
    if (fitsAsIs(array, layout, written)) {
      return {const_cast<void*>(array.data()), static_cast<unsigned>(array.shape(0)),
              ArraySnapshot(array, written)};
    }
  }
  // Built only for a refusal: str() of a dtype costs more than the rest of a bind.
  const auto refusal = [&parameter] {
    return parameterText(parameter) + " takes " + expectedArrayText(parameter) +
           ", bound in place; got ";
  };
  if (!py::isinstance<py::array>(value)) {
    throw py::type_error(refusal() + "a " + typeNameOf(value));
  }
  // A masked array is an ndarray subclass and has passed the test above, so it must be turned away
  // by name.
  if (isMaskedArray(value)) {
    throw py::type_error(refusal() + "a masked array (its mask would be ignored)");
  }
  const auto array = py::reinterpret_borrow<py::array>(value);
  if (array.ndim() == 0) {
    throw py::value_error(refusal() + "a 0-d array; an array of elements is needed");
  }
  if (!array.dtype().equal(layout.dtype)) {
    const DtypeFacts given = factsOf(array.dtype());
    const DtypeFacts needed = factsOf(layout.dtype);
    // Unequal dtypes that agree in kind and size are put down to byte order: a big-endian float64
    // on a little-endian machine is still a float of 8 bytes.
    const bool swapped = given.kind == needed.kind && given.itemSize == needed.itemSize;
    throw py::type_error(refusal() + "dtype " + textOf(array.dtype()) +
                         (swapped ? " (not in native byte order)" : ""));
  }
  if (!hasShape(array, layout)) {
    throw py::value_error(refusal() + "shape " + shapeText(array));
  }
  if ((array.flags() & py::array::c_style) == 0) {
    throw py::value_error(refusal() + "an array that is not C-contiguous");
  }
  if ((array.flags() & alignedFlag()) == 0) {
    throw py::value_error(refusal() + "an array whose numbers are not aligned");
  }
  if (written && !array.writeable()) {
    throw py::value_error(refusal() + "a read-only array");
  }
  // Keeps the cast to unsigned below exact: 4294967295 elements pass, 4294967296 are refused.
  if (array.shape(0) > std::numeric_limits<unsigned>::max()) {
    throw py::value_error(refusal() + std::to_string(array.shape(0)) +
                          " elements, more than a 32-bit index reaches");
  }
  // data() is used because mutable_data() throws on a read-only array, which is accepted here for
  // a parameter that is only read.
  return {const_cast<void*>(array.data()), static_cast<unsigned>(array.shape(0)),
          ArraySnapshot(array, written)};
}

}  // namespace zynpy
