// Binds a kernel's parameters as a job says. A parameter named in "bind" is bound to a whole
// buffer ("@NAME", arrays), a literal value or one element or double of a buffer ("@NAME[i]",
// "@NAME[i].x", scalars); the rest through their default paths. Then the kernel's own
// configure() checks that every parameter is bound.
#pragma once

#include "Buffer.h"
#include "Job.h"
#include "zyn/CpuKernel.h"

namespace zynrun {

// Throws a UserError naming the binding's key and what does not fit.
void bindKernel(zyn::CpuKernel& kernel, const Job& job, BufferSet& buffers);

}  // namespace zynrun
