// Benchmarks of the plugin's eight kernels as users run them: created from the module through
// the stand-in host, bound to the case's arrays, and run over [0, n) by the host's runDomain.
#pragma once

#include "Sweep.h"
#include "zynhost/DomainPlan.h"

namespace zynbench {

// The grain size handed to runDomain, by our kernels and the limit loops alike: the host's
// default, as zyn-run and zynaxpy use.
inline constexpr unsigned kGrainSize = zynhost::kDefaultGrain;

void registerOurKernels(const Sweep& sweep);

}  // namespace zynbench
