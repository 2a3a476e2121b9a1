// Which implementation axpy(factor, source, target, offsets=) runs, from the kinds and shapes
// of its arguments alone (never from a length), and the values it binds to that kernel.
#pragma once

#include <pybind11/pybind11.h>

#include <string>

#include "Kernel.h"

namespace zynpy {

struct Choice {
  const char* implementation;  // "REAL3n_REAL_REAL3n"
  NamedValues values;          // factor, source, target and any offsets
};

// The implementation for these arguments, by the table kernelTable() prints. Throws
// TypeError, naming the argument, for a value of a type no kernel takes (a list as an array,
// offsets that are not a dict), and ValueError for shapes no kernel takes, saying how to fix
// them, or arrays whose lengths differ where the kernel pairs elements one to one.
Choice choose(const pybind11::handle& factor, const pybind11::handle& source,
              const pybind11::handle& target, const pybind11::handle& offsets);

// The table of what each kernel takes, one line per kernel in the plugin's order:
// "  a number        1-D arrays (n,)      -> REALn__REAL_REALn".
std::string kernelTable();

}  // namespace zynpy
