// Calls made now and then, as a step of a simulation or a frame makes them: REALn__REAL_REALn
// through the host's runDomain on the default threads and on one thread, beside cblas_daxpy on
// the default threads: a call, a pause, then the next call timed alone, and the call right
// after it. Sides alternate within each round, and each round ends with a settle long enough
// for every side's idle threads to sleep, so that no side's spinning threads meet another's
// call. A pause of 0 is a steady stream: back-to-back calls, timed per call over a batch.
#include <cblas.h>

#include <CLI/CLI.hpp>
#include <algorithm>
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
#include "zynhost/DomainThreads.h"

namespace {

using Clock = std::chrono::steady_clock;

struct Options {
  unsigned n = 1u << 16;
  std::vector<unsigned> pausesMs = {0, 1, 10, 100};
  unsigned rounds = 21;
  // Long enough for OpenBLAS's threads to stop spinning (0.1 s unless
  // OPENBLAS_THREAD_TIMEOUT says otherwise) and ours to sleep.
  unsigned settleMs = 150;
};

struct Side {
  const char* name;
  std::function<void()> call;
};

// The microseconds of the first call after a pause and of the call right after it.
struct Sample {
  double first, next;
};

double microsecondsOf(const std::function<void()>& call) {
  const Clock::time_point start = Clock::now();
  call();
  return std::chrono::duration<double, std::micro>(Clock::now() - start).count();
}

Sample sample(const Side& side, unsigned pauseMs) {
  if (pauseMs == 0) {
    const double perCall = zynbench::secondsPerCall(side.call, std::chrono::milliseconds(20), 3);
    return {perCall * 1e6, perCall * 1e6};
  }
  side.call();  // the call before the pause
  std::this_thread::sleep_for(std::chrono::milliseconds(pauseMs));
  const double first = microsecondsOf(side.call);
  return {first, microsecondsOf(side.call)};
}

// "median (10th-90th percentile)" of values.
std::string spread(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  const auto at = [&](double fraction) {
    return values[static_cast<std::size_t>(fraction * double(values.size() - 1) + 0.5)];
  };
  char text[64];
  std::snprintf(text, sizeof text, "%.1f (%.1f-%.1f)", at(0.5), at(0.1), at(0.9));
  return text;
}

}  // namespace

int main(int argc, char** argv) {
  Options options;
  CLI::App app("Calls after pauses: ours on the default threads and on one, and cblas_daxpy");
  app.add_option("--n", options.n, "Elements")->check(CLI::Range(1u, 1u << 28));
  app.add_option("--pause", options.pausesMs, "Pauses in milliseconds, 0 for back to back");
  app.add_option("--rounds", options.rounds, "Rounds")->check(CLI::Range(1u, 1000u));
  app.add_option("--settle", options.settleMs, "Milliseconds between rounds");
  CLI11_PARSE(app, argc, argv);

  zynbench::RealsAxpy reals(options.n);
  openblas_set_num_threads(static_cast<int>(zynhost::coreCount()));
  const std::vector<Side> sides = {
      {"ours, default threads", [&] { reals.runDomain(0, 0); }},
      {"ours, 1 thread", [&] { reals.runDomain(1, 0); }},
      {"cblas_daxpy, default threads", [&] { reals.blas(); }},
  };
  for (const Side& side : sides) {
    side.call();
  }

  // samples[pause][side]
  std::vector<std::vector<std::vector<Sample>>> samples(
      options.pausesMs.size(), std::vector<std::vector<Sample>>(sides.size()));
  for (unsigned round = 0; round < options.rounds; ++round) {
    for (std::size_t p = 0; p < options.pausesMs.size(); ++p) {
      for (std::size_t s = 0; s < sides.size(); ++s) {
        // Each side first in turn.
        const std::size_t side = (s + round) % sides.size();
        samples[p][side].push_back(sample(sides[side], options.pausesMs[p]));
        std::this_thread::sleep_for(std::chrono::milliseconds(options.settleMs));
      }
    }
  }

  const char* timeout = std::getenv("OPENBLAS_THREAD_TIMEOUT");
  std::printf("%u elements, %u cores, %s; OPENBLAS_THREAD_TIMEOUT=%s; %u rounds\n\n", options.n,
              zynhost::coreCount(), zynbench::blasDescription().c_str(),
              timeout != nullptr ? timeout : "unset", options.rounds);
  std::printf("Microseconds per call: median (10th-90th percentile); pause 0: back to back\n\n");
  std::printf("| pause ms | call |");
  for (const Side& side : sides) {
    std::printf(" %s |", side.name);
  }
  std::printf("\n|---|---|");
  for (std::size_t s = 0; s < sides.size(); ++s) {
    std::printf("---|");
  }
  std::printf("\n");
  for (std::size_t p = 0; p < options.pausesMs.size(); ++p) {
    for (const bool next : {false, true}) {
      if (options.pausesMs[p] == 0 && next) {
        continue;
      }
      std::printf("| %u | %s |", options.pausesMs[p],
                  options.pausesMs[p] == 0 ? "each" : (next ? "next" : "first"));
      for (std::size_t s = 0; s < sides.size(); ++s) {
        std::vector<double> values;
        for (const Sample& one : samples[p][s]) {
          values.push_back(next ? one.next : one.first);
        }
        std::printf(" %s |", spread(values).c_str());
      }
      std::printf("\n");
    }
  }
  return 0;
}
