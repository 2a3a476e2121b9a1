// Benchmarks of the plugin's eight kernels as users run them: created from the module through
// the stand-in host, bound to the case's arrays, and run over [0, n) by the host's runDomain.
#pragma once

#include "Sweep.h"

namespace zynbench {

// The grain size handed to runDomain: the smallest range the host may split off.
inline constexpr unsigned kGrainSize = 4096;

void registerOurKernels(const Sweep& sweep);

}  // namespace zynbench
