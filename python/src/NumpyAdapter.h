// What the binding reads of a NumPy array beyond pybind11's public py::array API: the facts of
// its dtype's descriptor and the flag bits NumPy's C API defines. Every access to a
// descriptor's fields is here, so that another descriptor layout is one change.
#pragma once

#include <pybind11/numpy.h>

namespace zynpy {

// A dtype's kind of number, byte order and size: equal facts store numbers alike.
struct DtypeFacts {
  int number = 0;        // NumPy's type number
  char kind = 'f';       // 'f' float, 'c' complex, 'b' boolean, 'U' text...
  char byteOrder = '=';  // '=' native, '<', '>' or '|'
  pybind11::ssize_t itemSize = 0;
  bool operator==(const DtypeFacts&) const = default;
};

DtypeFacts factsOf(const pybind11::dtype& dtype);

// Bits of py::array::flags(), which pybind11 does not name.
int alignedFlag();
int writeableFlag();
// What an array bound in place needs: C-contiguous and aligned, and writeable if written.
int bindableFlags(bool written);

// The type object numpy.ndarray, kept for the life of the process.
PyTypeObject* ndarrayType();

}  // namespace zynpy
