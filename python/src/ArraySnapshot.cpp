/*
 * Copies the facts of an array at construction, then reads them afresh in change() and names the
 * first difference found.
 */
#include "ArraySnapshot.h"

#include <algorithm>

namespace zynpy {

namespace py = pybind11;

ArraySnapshot::ArraySnapshot(const py::array& array, bool written)
    : m_array(array.ptr()),
      m_data(array.data()),
      m_dimensions(array.ndim()),
      m_written(written),
      m_size(array.nbytes()),
      m_dtype(factsOf(array.dtype())) {
  const auto compared = std::min<py::ssize_t>(m_dimensions, kComparedDimensions);
  std::copy_n(array.shape(), compared, m_shape.begin());
  std::copy_n(array.strides(), compared, m_strides.begin());
}

const char* ArraySnapshot::change() const {
  const auto array = py::reinterpret_borrow<py::array>(m_array);
  // Equal dimension counts must be established first, since the comparisons below read that many
  // entries of the array's present shape and strides.
  if (array.data() != m_data || array.ndim() != m_dimensions) {
    return "was resized";
  }
  const auto compared = std::min<py::ssize_t>(m_dimensions, kComparedDimensions);
  if (!std::equal(m_shape.begin(), m_shape.begin() + compared, array.shape()) ||
      !std::equal(m_strides.begin(), m_strides.begin() + compared, array.strides()) ||
      (m_dimensions > kComparedDimensions && array.nbytes() != m_size)) {
    return "was resized";
  }
  // Reached only with the shape intact: viewing float64 (n, 4) as int64 is reported here, but as
  // float32 it becomes (n, 8) and counts as resized.
  if (!(factsOf(array.dtype()) == m_dtype)) {
    return "changed its dtype";
  }
  if (m_written && (array.flags() & writeableFlag()) == 0) {
    return "was made read-only";
  }
  return nullptr;
}

}  // namespace zynpy
