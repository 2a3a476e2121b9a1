// Registers one benchmark per size and thread count of a sweep, named
// "<name>/n:<n>/threads:<threads>", timed by the wall clock (the work may run on other threads),
// and reports the bytes and elements one pass moves.
#pragma once

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdint>
#include <functional>
#include <string>
#include <thread>

#include "Layouts.h"
#include "Sweep.h"

namespace zynbench {

// Sets up one case of n elements on threads threads and returns the pass to time.
using CaseSetup = std::function<std::function<void()>(unsigned n, unsigned threads)>;

// Runs pass over and over and reports what it moves: bytes_per_second counts bytes read plus
// bytes written, items_per_second elements; the counter storage_bytes is the arrays' size.
inline void measure(benchmark::State& state, const Layout& layout, unsigned n,
                    const std::function<void()>& pass) {
  for (auto _ : state) {
    pass();
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * n * layout.moved));
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * n));
  state.counters["storage_bytes"] = static_cast<double>(n * layout.storage);
}

// How long a case on several threads waits after its last pass, untimed, so that the workers it
// woke (ours poll for 5 ms; the BLAS's for 2^OPENBLAS_THREAD_TIMEOUT cycles, which
// benchmark-report.sh sets to 2^22, about 1.5 ms) are asleep before the next case starts.
inline constexpr auto kSettleAfterThreads = std::chrono::milliseconds(10);

// Which thread counts of a sweep a benchmark runs with.
enum class Threads { All, OneOnly };

// Registers name over every size of layout, with the thread counts of the sweep that which
// selects.
inline void registerCases(const Sweep& sweep, const std::string& name, const Layout& layout,
                          Threads which, CaseSetup setup) {
  for (unsigned n : sweep.sizes(layout)) {
    for (unsigned threads : sweep.threads) {
      if (which == Threads::OneOnly && threads != 1) {
        continue;
      }
      benchmark::internal::Benchmark* registered =
          benchmark::RegisterBenchmark(name.c_str(), [layout, setup](benchmark::State& state) {
            const auto elements = static_cast<unsigned>(state.range(0));
            const auto threadCount = static_cast<unsigned>(state.range(1));
            measure(state, layout, elements, setup(elements, threadCount));
            if (threadCount > 1) {
              std::this_thread::sleep_for(kSettleAfterThreads);
            }
          });
      registered->Args({n, threads})->ArgNames({"n", "threads"})->UseRealTime();
      registered->Unit(benchmark::kMicrosecond);
      if (sweep.once) {
        registered->Iterations(1);
      }
    }
  }
}

}  // namespace zynbench
