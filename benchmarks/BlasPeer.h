// The system BLAS as a peer: cblas_daxpy over the reals arrays, with the BLAS told to use the
// same number of threads (openblas_set_num_threads) as our kernels get; on one thread also over
// the arrays 16 bytes past a 64-byte boundary ("cblas_daxpy@align16").
#pragma once

#include <string>

#include "Sweep.h"

namespace zynbench {

void registerBlas(const Sweep& sweep);
// The BLAS build and the core it chose, for the report.
std::string blasDescription();

}  // namespace zynbench
