/*
 * Records where an array's memory lies and how it is laid out, then compares that record with the
 * array's current state. Both steps read the NumPy struct behind a borrowed pointer, so change()
 * may run only while the array is alive.
 */
#include "ArraySnapshot.h"

#include <algorithm>

namespace zynpy {

namespace py = pybind11;

namespace {

constexpr int kWriteable = py::detail::npy_api::NPY_ARRAY_WRITEABLE_;

// Item size times the dimensions: a float64 array of shape (5, 4) gives 8 * 5 * 4 = 160 bytes, and
// an axis of length 0 gives 0.
Py_ssize_t bytesOf(const py::detail::PyArray_Proxy* proxy) {
  Py_ssize_t size = py::detail::array_descriptor_proxy(proxy->descr)->elsize;
  for (int axis = 0; axis < proxy->nd; ++axis) {
    size *= proxy->dimensions[axis];
  }
  return size;
}

}  // namespace

ArraySnapshot::ArraySnapshot(const py::array& array, bool written)
    : m_array(array.ptr()), m_written(written) {
  const auto* proxy = py::detail::array_proxy(m_array);
  m_data = proxy->data;
  m_dimensions = proxy->nd;
  m_size = bytesOf(proxy);
  const int compared = std::min(m_dimensions, kComparedDimensions);
  std::copy_n(proxy->dimensions, compared, m_shape.begin());
  std::copy_n(proxy->strides, compared, m_strides.begin());
}

const char* ArraySnapshot::change() const {
  const auto* proxy = py::detail::array_proxy(m_array);
  // nd must be compared first: the tests below read that many entries of the array's current
  // dimensions and strides.
  if (proxy->data != m_data || proxy->nd != m_dimensions) {
    return "was resized";
  }
  const int compared = std::min(m_dimensions, kComparedDimensions);
  if (!std::equal(m_shape.begin(), m_shape.begin() + compared, proxy->dimensions) ||
      !std::equal(m_strides.begin(), m_strides.begin() + compared, proxy->strides) ||
      (m_dimensions > kComparedDimensions && bytesOf(proxy) != m_size)) {
    return "was resized";
  }
  if (m_written && (proxy->flags & kWriteable) == 0) {
    return "was made read-only";
  }
  return nullptr;
}

}  // namespace zynpy
