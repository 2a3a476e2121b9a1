#include "RangeCall.h"

#include <cstddef>
#include <memory>

#include "Arrays.h"
#include "BenchmarkPlugin.h"
#include "Registration.h"
#include "simd/Variants.h"
#include "zyn/Parameter.h"
#include "zynhost/HostedKernel.h"

namespace zynbench {
namespace {

// Registers name with the pass that setup makes, set up when the case runs so that no kernel
// outlives the plugin module.
void registerOne(const Sweep& sweep, const char* name, CaseSetup setup) {
  benchmark::internal::Benchmark* registered =
      benchmark::RegisterBenchmark(name, [setup = std::move(setup)](benchmark::State& state) {
        measure(state, kReals, kRangeCallElements, setup(kRangeCallElements, 1));
      });
  registered->Args({kRangeCallElements, 1})->ArgNames({"n", "threads"})->UseRealTime();
  registered->Unit(benchmark::kNanosecond);
  if (sweep.once) {
    registered->Iterations(1);
  }
}

// REALn__REAL_REALn bound to the reals arrays of n elements.
std::shared_ptr<zynhost::HostedKernel> boundKernel(unsigned n) {
  RealArrays& arrays = realArrays(n);
  auto kernel = std::make_shared<zynhost::HostedKernel>(implementation("REALn__REAL_REALn"));
  kernel->setScalar("factor", kFactor);
  kernel->bindArray("source", arrays.source.data(), n);
  kernel->bindArray("target", arrays.target.data(), n);
  return kernel;
}

// REALn__REAL_REALn's own plain loop, which it runs where the processor has no reals variant
// (the reals table has no SSE2 row, so below AVX2 none is chosen).
void plainReals(const double* source, double factor, double* target, std::size_t n) {
  for (std::size_t i = 0; i < n; ++i) {
    target[i] = source[i] * factor + target[i];
  }
}

}  // namespace

void registerRangeCall(const Sweep& sweep) {
  registerOne(sweep, "range_call/runRange", [](unsigned n, unsigned) {
    auto kernel = boundKernel(n);
    return [kernel, n] { kernel->run(0, n); };
  });
  registerOne(sweep, "range_call/callback", [](unsigned n, unsigned) {
    auto kernel = boundKernel(n);
    const auto& factor = dynamic_cast<const zyn::ScalarParameter&>(kernel->parameter("factor"));
    const auto& source = dynamic_cast<const zyn::ArrayParameter&>(kernel->parameter("source"));
    const auto& target = dynamic_cast<const zyn::ArrayParameter&>(kernel->parameter("target"));
    const axpy::simd::RealsLoop loop =
        axpy::simd::chosen.reals.loop != nullptr ? axpy::simd::chosen.reals.loop : plainReals;
    return [kernel, &factor, &source, &target, loop, n] {
      loop(static_cast<const double*>(source.getData()),
           *static_cast<const double*>(factor.getValue()), static_cast<double*>(target.getData()),
           n);
    };
  });
}

}  // namespace zynbench
