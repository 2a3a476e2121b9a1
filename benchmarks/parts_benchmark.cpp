// How to cut a domain far beyond the caches: REALn__REAL_REALn through the host's runDomain as
// the host cuts it (several parts per thread, taken as threads come free) against 1, 2 and 4
// parts per thread (a grain of the domain over that many parts), beside cblas_daxpy, in one
// process. Each round runs one batch of each side, the side that goes first rotating, with a
// pause after each batch so that its idle threads sleep before the next side runs (run with
// OPENBLAS_THREAD_TIMEOUT=22, as for the interleaved benchmark). Prints per cell the median
// over rounds of each side's time over the host's cut (above 1: the host's cut is faster), with
// the lowest and highest round, and the host's cut in milliseconds per call.
#include <cblas.h>

#include <CLI/CLI.hpp>
#include <algorithm>
#include <array>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "BatchTiming.h"
#include "BlasPeer.h"
#include "RealsAxpy.h"
#include "Registration.h"
#include "zynhost/DomainPlan.h"
#include "zynhost/DomainThreads.h"
#include "zynhost/SplitGeometry.h"

namespace {

struct Options {
  std::vector<unsigned> sizes = {1u << 22, 1u << 24, 1u << 26};
  std::vector<unsigned> threads = {4, 8};
  unsigned rounds = 9;
};

constexpr std::chrono::milliseconds kBatchTime(20);
constexpr unsigned kMinimumCalls = 3;

// The sides: the host's cut, then parts per thread fixed by the grain, then the BLAS.
constexpr std::array<unsigned, 3> kFixedPartsPerThread = {1, 2, 4};
constexpr unsigned kSides = 2 + kFixedPartsPerThread.size();
constexpr unsigned kHostCut = 0;
constexpr unsigned kBlas = kSides - 1;

std::string sideName(unsigned side) {
  if (side == kHostCut) {
    return "host's cut";
  }
  if (side == kBlas) {
    return "cblas_daxpy";
  }
  return std::to_string(kFixedPartsPerThread[side - 1]) + " per thread";
}

// "median (lowest-highest)" of values.
std::string spread(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  char text[64];
  std::snprintf(text, sizeof text, "%.2f (%.2f-%.2f)", values[values.size() / 2], values.front(),
                values.back());
  return text;
}

// Per side, the seconds per call of each round.
std::array<std::vector<double>, kSides> measure(unsigned n, unsigned threads, unsigned rounds) {
  zynbench::RealsAxpy reals(n);
  openblas_set_num_threads(static_cast<int>(zynhost::threadsFor(threads)));
  std::vector<std::function<void()>> calls = {
      [&] { reals.runDomain(threads, zynhost::kDefaultGrain); }};
  for (unsigned perThread : kFixedPartsPerThread) {
    const unsigned grain = n / (zynhost::threadsFor(threads) * perThread);
    calls.push_back([&, grain] { reals.runDomain(threads, grain); });
  }
  calls.push_back([&] { reals.blas(); });
  std::array<std::vector<double>, kSides> seconds;
  for (unsigned round = 0; round < rounds; ++round) {
    for (unsigned s = 0; s < kSides; ++s) {
      const unsigned side = (s + round) % kSides;
      calls[side]();
      seconds[side].push_back(zynbench::secondsPerCall(calls[side], kBatchTime, kMinimumCalls));
      std::this_thread::sleep_for(zynbench::kSettleAfterThreads);
    }
  }
  return seconds;
}

void printHeader() {
  std::printf("| threads | n |");
  for (unsigned side = 1; side < kSides; ++side) {
    std::printf(" %s / %s |", sideName(side).c_str(), sideName(kHostCut).c_str());
  }
  std::printf(" %s ms |\n|---|---|", sideName(kHostCut).c_str());
  for (unsigned side = 0; side < kSides; ++side) {
    std::printf("---|");
  }
  std::printf("\n");
}

}  // namespace

int main(int argc, char** argv) {
  Options options;
  CLI::App app("The host's cut of large domains against fixed parts per thread and cblas_daxpy");
  app.add_option("--n", options.sizes, "Elements (repeatable)");
  app.add_option("--threads", options.threads, "Threads, 0 for all cores (repeatable)");
  app.add_option("--rounds", options.rounds, "Rounds per cell")->check(CLI::Range(1u, 1000u));
  CLI11_PARSE(app, argc, argv);
  const char* timeout = std::getenv("OPENBLAS_THREAD_TIMEOUT");
  std::printf("%s; OPENBLAS_THREAD_TIMEOUT=%s; %u rounds; the host's cut: %u parts per thread\n\n",
              zynbench::blasDescription().c_str(), timeout != nullptr ? timeout : "unset",
              options.rounds, zynhost::kPartsPerThread);
  std::printf("Time over the host's cut, median (lowest-highest)\n\n");
  printHeader();
  for (unsigned threads : options.threads) {
    for (unsigned n : options.sizes) {
      const auto seconds = measure(n, threads, options.rounds);
      std::array<std::vector<double>, kSides> ratios;
      for (unsigned round = 0; round < options.rounds; ++round) {
        for (unsigned side = 0; side < kSides; ++side) {
          ratios[side].push_back(seconds[side][round] / seconds[kHostCut][round]);
        }
      }
      std::vector<double> hostMs;
      for (double one : seconds[kHostCut]) {
        hostMs.push_back(one * 1e3);
      }
      std::printf("| %u | %uM |", threads, n >> 20);
      for (unsigned side = 1; side < kSides; ++side) {
        std::printf(" %s |", spread(ratios[side]).c_str());
      }
      std::printf(" %s |\n", spread(hostMs).c_str());
      std::fflush(stdout);
    }
  }
  return 0;
}
