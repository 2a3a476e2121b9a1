// The limit loops as a peer: each runs over [0, n) through the same runDomain as our kernels,
// with the same threads and grain, so that ours/limit compares loops under one dispatch.
#pragma once

#include "Sweep.h"

namespace zynbench {

void registerLimitLoops(const Sweep& sweep);

}  // namespace zynbench
