// Throughput of the eight AXPY kernels as users run them, beside peers on the same arrays:
// the system BLAS (cblas_daxpy), Eigen 3.4 and the limit loops over the same bytes, at sizes
// from the first-level cache to 1 GiB, with 1 thread, 4, 8 and all, and a
// 16-element range through the host beside the loop it runs, and the cost of a split that does
// no work.
// bytes_per_second counts bytes read plus bytes written, whole elements as the memory moves
// them. With --smoke, every benchmark runs once at one small size, to show that it works.
#include <benchmark/benchmark.h>

#include <cstring>

#include "Context.h"
#include "Handoff.h"
#include "LimitPeer.h"
#include "OurKernels.h"
#include "RangeCall.h"
#include "Sweep.h"
#ifdef ZYN_BENCHMARK_BLAS
#include "BlasPeer.h"
#endif
#ifdef ZYN_BENCHMARK_EIGEN
#include "EigenPeer.h"
#endif

namespace {

// Removes --smoke from the arguments and says whether it was there.
bool takeSmokeFlag(int& argc, char** argv) {
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--smoke") == 0) {
      for (int j = i; j + 1 < argc; ++j) {
        argv[j] = argv[j + 1];
      }
      --argc;
      return true;
    }
  }
  return false;
}

}  // namespace

int main(int argc, char** argv) {
  const zynbench::Sweep sweep =
      takeSmokeFlag(argc, argv) ? zynbench::Sweep::smoke() : zynbench::Sweep::full();
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) {
    return 1;
  }
  zynbench::addReportContext();
  zynbench::registerOurKernels(sweep);
  zynbench::registerLimitLoops(sweep);
  zynbench::registerRangeCall(sweep);
  zynbench::registerHandoff(sweep);
#ifdef ZYN_BENCHMARK_BLAS
  zynbench::registerBlas(sweep);
#endif
#ifdef ZYN_BENCHMARK_EIGEN
  zynbench::registerEigen(sweep);
#endif
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
