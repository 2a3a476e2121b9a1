// Eigen 3.4 as a peer, one benchmark per operation, on the arrays of the matching layout. Eigen
// runs these operations on the calling thread only, so they run with one thread.
#pragma once

#include "Sweep.h"

namespace zynbench {

void registerEigen(const Sweep& sweep);

}  // namespace zynbench
