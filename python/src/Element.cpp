/*
 * Turns an array and an index into a byte offset once, at construction, and into an address for a
 * given parameter later, in addressFor. The constructor can check only the array and the index,
 * because the format is not known until a parameter is bound. addressFor therefore checks the
 * dtype and the extent of the value, after making sure through the snapshot that the offset still
 * applies.
 */
#include "Element.h"

#include <string>

#include "ElementLayout.h"
#include "NumpyAdapter.h"
#include "Refusals.h"

namespace zynpy {

namespace py = pybind11;

namespace {

// index as a position on an axis of extent elements, counted from the end when negative;
// throws TypeError for a non-integer and IndexError for any integer outside the axis.
py::ssize_t positionOn(const py::handle& index, py::ssize_t extent, std::size_t axis) {
  // bool is a subclass of int and would otherwise pass as index 0 or 1.
  if (PyBool_Check(index.ptr()) || !PyIndex_Check(index.ptr())) {
    throw py::type_error("at(): indices are integers, not a " + typeNameOf(index));
  }
  const auto integer = py::reinterpret_steal<py::int_>(PyNumber_Index(index.ptr()));
  if (!integer) {
    throw py::error_already_set();
  }
  int overflow = 0;
  // On overflow the call returns -1 and sets the flag, so the flag must be tested before a
  // negative value is counted from the end. For an extent of 5, -1 becomes 4 and -5 becomes 0,
  // while -6 becomes -1 and is refused.
  long long at = PyLong_AsLongLongAndOverflow(integer.ptr(), &overflow);
  if (overflow == 0 && at < 0) {
    at += extent;
  }
  if (overflow != 0 || at < 0 || at >= extent) {
    throw py::index_error("at(): index " + textOf(integer) + " is outside axis " +
                          std::to_string(axis) + " of size " + std::to_string(extent));
  }
  return static_cast<py::ssize_t>(at);
}

py::tuple indexTuple(const py::object& index) {
  if (py::isinstance<py::tuple>(index)) {
    return py::reinterpret_borrow<py::tuple>(index);
  }
  return py::make_tuple(index);
}

}  // namespace

template <>
std::unordered_set<const Element*>& Alive<Element>::objects() {
  // Never freed, so the set is still there for an Element destroyed while the process exits.
  static auto* elements = new std::unordered_set<const Element*>();
  return *elements;
}

Element::Element(py::object array, const py::object& index) : m_index(indexTuple(index)) {
  if (!py::isinstance<py::array>(array) || isMaskedArray(array)) {
    throw py::type_error("at() takes a NumPy array, not a " + typeNameOf(array));
  }
  m_array = py::reinterpret_borrow<py::array>(array);
  if ((m_array.flags() & py::array::c_style) == 0 || (m_array.flags() & alignedFlag()) == 0) {
    throw py::value_error("at() takes a C-contiguous aligned array");
  }
  if (static_cast<py::ssize_t>(m_index.size()) > m_array.ndim()) {
    throw py::index_error("at(): " + std::to_string(m_index.size()) + " indices for an array of " +
                          std::to_string(m_array.ndim()) + " dimensions");
  }
  py::ssize_t offset = 0;
  for (std::size_t axis = 0; axis < m_index.size(); ++axis) {
    const py::ssize_t extent = m_array.shape(static_cast<py::ssize_t>(axis));
    // Strides are in bytes: for a float64 array of shape (10, 3, 4), index (2, 1) gives 2 * 96 + 1
    // * 32 = 224.
    offset +=
        positionOn(m_index[axis], extent, axis) * m_array.strides(static_cast<py::ssize_t>(axis));
  }
  m_byteOffset = static_cast<std::size_t>(offset);
  // Recorded as not written, so an array made read-only later does not count as changed.
  m_snapshot = ArraySnapshot(m_array, false);
}

void* Element::addressFor(const zyn::Parameter& parameter) const {
  const ElementLayout layout = layoutOf(parameter);
  const auto refusal = [&] {
    return parameterText(parameter) + " (" + layout.format + ") bound at " + repr() + ": ";
  };
  // Must come first: the offset was worked out from the old shape and strides, and means nothing
  // in a resized array.
  if (const char* change = m_snapshot.change()) {
    throw py::value_error(refusal() + "its array " + change +
                          " after at() was made: call at() "
                          "again");
  }
  if (!m_array.dtype().equal(layout.dtype)) {
    throw py::type_error(refusal() + "needs a " + layout.dtypeText() + " array, not " +
                         textOf(m_array.dtype()));
  }
  // A 32-byte Vec3 in a 320-byte array fits at offset 288 but not at 296. This also refuses an
  // empty array, whose offset is 0 when no index was given.
  if (m_byteOffset + layout.bytes() > static_cast<std::size_t>(m_array.nbytes())) {
    throw py::value_error(refusal() + "its " + std::to_string(layout.bytes()) +
                          " bytes reach past the end of the array");
  }
  return static_cast<char*>(const_cast<void*>(m_array.data())) + m_byteOffset;
}

std::string Element::repr() const {
  // A single index is shown bare, as 3 and not (3,).
  const py::object index = m_index.size() == 1 ? py::object(m_index[0]) : py::object(m_index);
  return "at(array of shape " + textOf(m_array.attr("shape")) + ", " + textOf(index) + ")";
}

}  // namespace zynpy
