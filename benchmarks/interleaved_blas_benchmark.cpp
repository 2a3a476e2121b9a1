// REALn__REAL_REALn through the host's runDomain against cblas_daxpy on the same 64-byte
// aligned arrays, in one process: for each size and thread count, rounds of one batch of each,
// alternating which runs first, with a pause between the two so that the side that ran last
// has its spinning threads asleep (ours after 5 ms, OpenBLAS's after 2^OPENBLAS_THREAD_TIMEOUT
// cycles; run with OPENBLAS_THREAD_TIMEOUT=22). Prints, per cell, the median over rounds of
// the BLAS's time over ours (above 1: ours is faster) and the lowest and highest round, then
// the median of our time per call.
#include <cblas.h>

#include <CLI/CLI.hpp>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "Arrays.h"
#include "BatchTiming.h"
#include "BenchmarkPlugin.h"
#include "BlasPeer.h"
#include "Registration.h"
#include "zynhost/DomainPlan.h"
#include "zynhost/DomainThreads.h"
#include "zynhost/HostedKernel.h"

namespace {

struct Options {
  std::vector<unsigned> sizes = {1u << 14, 1u << 16, 1u << 18, 1u << 20,
                                 1u << 22, 1u << 24, 1u << 26};
  std::vector<unsigned> threads = {1, 4, 8, 0};
  unsigned rounds = 9;
  unsigned grain = zynhost::kDefaultGrain;
};

// A batch lasts this long, and at least kMinimumCalls calls.
constexpr std::chrono::milliseconds kBatchTime(20);
constexpr unsigned kMinimumCalls = 3;

// A value per round: the median and the lowest and highest.
struct Spread {
  explicit Spread(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    const std::size_t middle = values.size() / 2;
    median = values.size() % 2 == 1 ? values[middle] : (values[middle - 1] + values[middle]) / 2.0;
    lowest = values.front();
    highest = values.back();
  }
  double median, lowest, highest;
};

struct Cell {
  Spread ratio;        // the BLAS's seconds per call over ours
  Spread oursSeconds;  // ours per call
};

Cell measure(unsigned n, unsigned threads, const Options& options) {
  zynbench::Buffer<double> source(n, 1.0);
  zynbench::Buffer<double> target(n, 0.0);
  zynhost::HostedKernel kernel(zynbench::implementation("REALn__REAL_REALn"));
  kernel.setScalar("factor", zynbench::kFactor);
  kernel.bindArray("source", source.data(), n);
  kernel.bindArray("target", target.data(), n);
  const auto ours = [&] { kernel.get().runDomain({0, n}, threads, options.grain); };
  const auto blas = [&] {
    cblas_daxpy(static_cast<blasint>(n), zynbench::kFactor, source.data(), 1, target.data(), 1);
  };
  openblas_set_num_threads(static_cast<int>(zynhost::threadsFor(threads)));
  const auto batch = [&](const auto& call) {
    call();
    const double seconds = zynbench::secondsPerCall(call, kBatchTime, kMinimumCalls);
    std::this_thread::sleep_for(zynbench::kSettleAfterThreads);
    return seconds;
  };
  std::vector<double> ratios, oursTimes;
  for (unsigned round = 0; round < options.rounds; ++round) {
    double oursSeconds = 0.0, blasSeconds = 0.0;
    if (round % 2 == 0) {
      oursSeconds = batch(ours);
      blasSeconds = batch(blas);
    } else {
      blasSeconds = batch(blas);
      oursSeconds = batch(ours);
    }
    ratios.push_back(blasSeconds / oursSeconds);
    oursTimes.push_back(oursSeconds);
  }
  return {Spread(ratios), Spread(oursTimes)};
}

std::string sizeText(unsigned n) {
  return n % (1u << 20) == 0 ? std::to_string(n >> 20) + "M" : std::to_string(n >> 10) + "K";
}

template <class... Values>
std::string format(const char* pattern, Values... values) {
  char text[64];
  std::snprintf(text, sizeof text, pattern, values...);
  return text;
}

// A Markdown table of one text per cell, thread counts down and sizes across.
template <class Text>
void printTable(const char* title, const Options& options,
                const std::vector<std::vector<Cell>>& cells, Text&& text) {
  std::printf("%s\n\n| threads |", title);
  for (unsigned n : options.sizes) {
    std::printf(" %s |", sizeText(n).c_str());
  }
  std::printf("\n|---|");
  for (std::size_t i = 0; i < options.sizes.size(); ++i) {
    std::printf("---|");
  }
  std::printf("\n");
  for (std::size_t row = 0; row < options.threads.size(); ++row) {
    const unsigned threads = options.threads[row];
    std::printf("| %s |", threads == 0
                              ? ("all (" + std::to_string(zynhost::coreCount()) + ")").c_str()
                              : std::to_string(threads).c_str());
    for (const Cell& cell : cells[row]) {
      std::printf(" %s |", text(cell).c_str());
    }
    std::printf("\n");
  }
  std::printf("\n");
}

}  // namespace

int main(int argc, char** argv) {
  Options options;
  CLI::App app("REALn__REAL_REALn against cblas_daxpy, interleaved batch by batch");
  app.add_option("--n", options.sizes, "Elements (repeatable)");
  app.add_option("--threads", options.threads, "Threads, 0 for all cores (repeatable)");
  app.add_option("--rounds", options.rounds, "Rounds per cell")->check(CLI::Range(1u, 1000u));
  app.add_option("--grain", options.grain, "Grain handed to runDomain (default: the host's)");
  CLI11_PARSE(app, argc, argv);
  const char* timeout = std::getenv("OPENBLAS_THREAD_TIMEOUT");
  std::printf("%s; OPENBLAS_THREAD_TIMEOUT=%s; %u rounds; grain %u\n\n",
              zynbench::blasDescription().c_str(), timeout != nullptr ? timeout : "unset",
              options.rounds, options.grain);
  std::vector<std::vector<Cell>> cells;
  for (unsigned threads : options.threads) {
    cells.emplace_back();
    for (unsigned n : options.sizes) {
      cells.back().push_back(measure(n, threads, options));
    }
  }
  printTable("BLAS time / ours: median (lowest-highest)", options, cells, [](const Cell& cell) {
    return format("%.2f (%.2f-%.2f)", cell.ratio.median, cell.ratio.lowest, cell.ratio.highest);
  });
  printTable("ours, microseconds per call: median", options, cells,
             [](const Cell& cell) { return format("%.3g", cell.oursSeconds.median * 1e6); });
  return 0;
}
