// REALn__REAL_REALn bound to n reals of its own (64-byte aligned), and cblas_daxpy over the same
// arrays, for the benchmarks that time whole calls.
#pragma once

#include <cblas.h>

#include "Arrays.h"
#include "BenchmarkPlugin.h"
#include "Buffer.h"
#include "zynhost/HostedKernel.h"

namespace zynbench {

struct RealsAxpy {
  explicit RealsAxpy(unsigned count)
      : n(count),
        source(count, 1.0),
        target(count, 0.0),
        kernel(implementation("REALn__REAL_REALn")) {
    kernel.setScalar("factor", kFactor);
    kernel.bindArray("source", source.data(), n);
    kernel.bindArray("target", target.data(), n);
  }

  void runDomain(unsigned threads, unsigned grain) {
    kernel.get().runDomain({0, n}, threads, grain);
  }
  void blas() const {
    cblas_daxpy(static_cast<blasint>(n), kFactor, source.data(), 1, target.data(), 1);
  }

  unsigned n;
  Buffer<double> source, target;
  zynhost::HostedKernel kernel;
};

}  // namespace zynbench
