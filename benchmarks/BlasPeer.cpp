/*
 * Registers cblas_daxpy as a benchmark case and describes the OpenBLAS build. onArrays() returns a
 * setup that fetches the arrays for n and returns the call to run.
 */
#include "BlasPeer.h"

#include <cblas.h>

#include "Arrays.h"
#include "Registration.h"

namespace zynbench {

namespace {

CaseSetup onArrays(std::size_t shift) {
  return [shift](unsigned n, unsigned threads) {
    RealArrays& a = realArrays(n, shift);
    return [&a, n, threads] {
      // OpenBLAS keeps this count for the whole process, so without setting it here a case would
      // inherit the count of an earlier one.
      openblas_set_num_threads(static_cast<int>(threads));
      cblas_daxpy(static_cast<blasint>(n), kFactor, a.source.data(), 1, a.target.data(), 1);
    };
  };
}

}  // namespace

void registerBlas(const Sweep& sweep) {
  registerCases(sweep, "cblas_daxpy", kReals, Threads::All, onArrays(0));
  registerCases(sweep, "cblas_daxpy@align16", kReals, Threads::OneOnly, onArrays(kMallocShift));
}

std::string blasDescription() {
  return std::string(openblas_get_config()) + ", core " + openblas_get_corename();
}

}  // namespace zynbench
