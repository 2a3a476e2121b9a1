// What a run relies on of a NumPy array bound to a kernel: its data pointer, shape, strides,
// dtype (kind, byte order, size) and, where the kernel writes it, its writeable flag. NumPy
// lets a caller resize an array in place (resize(refcheck=False)), replace its memory (.data),
// reinterpret it (.dtype) or make it read-only after it was bound, so every run compares each
// bound array with its snapshot first and refuses memory the array gave up.
#pragma once

#include <pybind11/numpy.h>

#include <array>

#include "NumpyAdapter.h"

namespace zynpy {

class ArraySnapshot {
 public:
  ArraySnapshot() = default;
  // array as it is now; written: the kernel writes it, so it must stay writeable.
  ArraySnapshot(const pybind11::array& array, bool written);

  // nullptr while the array is as it was; otherwise what happened to it ("was resized").
  const char* change() const;
  // The array, borrowed: whoever holds the snapshot holds the array.
  pybind11::handle array() const { return m_array; }

 private:
  // Dimensions compared one by one; an array of more (only at() takes one) is compared by
  // its total size, which any resize that moves or drops memory changes.
  static constexpr int kComparedDimensions = 4;

  PyObject* m_array = nullptr;
  const void* m_data = nullptr;
  pybind11::ssize_t m_dimensions = 0;
  bool m_written = false;
  pybind11::ssize_t m_size = 0;  // bytes
  DtypeFacts m_dtype;
  std::array<pybind11::ssize_t, kComparedDimensions> m_shape{};
  std::array<pybind11::ssize_t, kComparedDimensions> m_strides{};
};

}  // namespace zynpy
