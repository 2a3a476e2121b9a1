/*
 * Registers one wall-clock benchmark for each thread count of two or more in the sweep, timing a
 * runInParts call whose parts only hand their range to DoNotOptimize.
 */
#include "Handoff.h"

#include <benchmark/benchmark.h>

#include <string>
#include <thread>

#include "Registration.h"
#include "zynhost/WorkerPool.h"

namespace zynbench {

void registerHandoff(const Sweep& sweep) {
  for (unsigned parts : sweep.threads) {
    if (parts < 2) {
      continue;
    }
    // The lambda captures parts by value because it runs after registration, when the loop
    // variable is gone.
    benchmark::internal::Benchmark* registered = benchmark::RegisterBenchmark(
        ("handoff/parts:" + std::to_string(parts)).c_str(), [parts](benchmark::State& state) {
          auto nothing = [](zyn::IndexRangeT<unsigned> part) { benchmark::DoNotOptimize(part); };
          for (auto _ : state) {
            zynhost::runInParts({0, parts * 64}, parts, parts, {}, zynhost::PartWork(nothing));
          }
          std::this_thread::sleep_for(kSettleAfterThreads);
        });
    registered->UseRealTime()->Unit(benchmark::kNanosecond);
    if (sweep.once) {
      registered->Iterations(1);
    }
  }
}

}  // namespace zynbench
