// A place inside a NumPy array that a scalar parameter can be bound to, so that the kernel
// reads the scalar from that array's memory (a factor stored inside the target, say).
#pragma once

#include <pybind11/numpy.h>

#include <cstddef>

#include "ArraySnapshot.h"
#include "Initialised.h"
#include "zyn/Parameter.h"

namespace zynpy {

class Element {
 public:
  // The number at index of array (an int or a tuple of ints, counted from the end when
  // negative, trailing axes 0 when left out). Throws TypeError or ValueError for anything but
  // a C-contiguous aligned array, and IndexError for any integer index outside it.
  Element(pybind11::object array, const pybind11::object& index);
  Element(const Element&) = delete;
  Element& operator=(const Element&) = delete;

  const pybind11::array& array() const { return m_array; }
  std::size_t byteOffset() const { return m_byteOffset; }
  // The array as it was when at() was made.
  const ArraySnapshot& snapshot() const { return m_snapshot; }

  // The address of the scalar for parameter: its format's dtype must be the array's and its
  // whole value must lie inside the array, which must be as it was when at() was made. Throws
  // TypeError or ValueError naming parameter.
  void* addressFor(const zyn::Parameter& parameter) const;

  std::string repr() const;

 private:
  pybind11::array m_array;
  pybind11::tuple m_index;
  std::size_t m_byteOffset = 0;
  ArraySnapshot m_snapshot;
  Alive<Element> m_alive{this};
};

template <>
std::unordered_set<const Element*>& Alive<Element>::objects();

}  // namespace zynpy
