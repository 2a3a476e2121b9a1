// One-off calls (axpy(), run()) through kernels kept per implementation and rebound at every
// call, so that a call costs a bind and a run rather than creating a kernel and its
// parameters. A kept kernel holds no Python object between calls.
#pragma once

#include <string_view>

#include "Kernel.h"

namespace zynpy {

// Binds values to a kernel of implementation (NAME or PLUGIN/NAME) and runs it over
// [0, len(target)) on up to threads threads: the kept kernel when values name every parameter
// and no other call uses it, else a new one.
void runOnce(std::string_view implementation, const NamedValues& values,
             const pybind11::handle& threads);
// As runOnce above, with runner running the domain.
void runOnce(std::string_view implementation, const NamedValues& values,
             const pybind11::handle& threads, const DomainRunner& runner);

// Forgets the kept kernels (a module loaded since may make a name ambiguous); a kernel that
// runs on another thread finishes first.
void forgetKeptKernels();

}  // namespace zynpy
