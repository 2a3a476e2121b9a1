// Which implementation axpy(factor, source, target, offsets=) runs, from the kinds of its
// arguments alone (never from a length), and the values it binds to that kernel.
#pragma once

#include <pybind11/pybind11.h>

#include "Kernel.h"

namespace zynpy {

struct Choice {
  const char* implementation;  // "REAL3n_REAL_REAL3n"
  NamedValues values;          // factor, source, target and any offsets
};

// The implementation for these arguments: a number with 1-D arrays or with (n, 4) arrays,
// three numbers (a tuple or list) with (n, 4) arrays, an (n,) or (n, 3, 4) ndarray with
// (n, 4) arrays; offsets, a dict of "source", "target" and "factor" offsets, chooses the
// offset kernel. Throws TypeError listing what each kernel takes when none does, and
// ValueError when the arrays' lengths differ where the kernel pairs elements one to one.
Choice choose(const pybind11::handle& factor, const pybind11::handle& source,
              const pybind11::handle& target, const pybind11::handle& offsets);

}  // namespace zynpy
