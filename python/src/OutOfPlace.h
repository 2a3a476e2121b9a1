// axpy(factor, source, target, out=out): out receives what a copy of target updated in place
// would hold, while target is only read. Composed of a copy and the plugin's own kernel: in
// blocks small enough to stay in cache, each block of target is copied into out and the kernel
// then updates that block of out, so out is written while its lines are still cached.
#pragma once

#include <pybind11/pybind11.h>

#include "KernelChoice.h"

namespace zynpy {

// Runs choice with its target's values copied into out and the kernel's "target" bound to out;
// returns out. out must be an ndarray of the target's shape and dtype, writeable, C-contiguous
// and aligned, sharing no memory with any input; the same memory as target (data pointer, shape
// and strides) is the in-place call. Throws TypeError (not an ndarray, masked) or ValueError
// naming out, before anything is written; a windows that passes 2^32 runs as one range, never
// in blocks. threads as axpy takes them: the blocks are split over threads as a domain is.
pybind11::object runOutOfPlace(const Choice& choice, const pybind11::handle& out,
                               const pybind11::handle& threads);

// Kernel.run(domain, threads=, out=): out receives the bound target with domain's windows
// updated as run(domain) updates them, the rest copied, and is returned; the bound target is
// only read and stays bound. out is checked against the bound arrays as above.
pybind11::object runOutOfPlace(Kernel& kernel, const pybind11::handle& domain,
                               const pybind11::handle& threads, const pybind11::handle& out);

// Throws what runOutOfPlace throws for out, without running anything; None passes.
void checkOut(const Choice& choice, const pybind11::handle& out);

}  // namespace zynpy
