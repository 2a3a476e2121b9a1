// Domains run through the host's workers from several std::threads at once, and again after
// the workers have gone to sleep: every run must leave the arrays as one range leaves them.
// Under ThreadSanitizer a handover of parts without the ordering it needs shows as a data race.
#include <chrono>
#include <deque>
#include <string>
#include <thread>
#include <vector>

#include "PluginTest.h"
#include "TestValues.h"

namespace zyntest {
namespace {

constexpr unsigned kElements = 3000;
constexpr unsigned kGrain = 100;  // small parts, so that every run splits
constexpr unsigned kThreads = 4;
constexpr double kFactor = 0.75;

// One kernel of the real-array implementation with arrays of its own.
struct RealAxpy {
  explicit RealAxpy(double first) : source(kElements), target(kElements) {
    for (unsigned i = 0; i < kElements; ++i) {
      source[i] = first + 0.001 * i;
      target[i] = 1.0 + 0.25 * (i % 11);
    }
    kernel.bindArray("source", source);
    kernel.bindArray("target", target);
    kernel.setScalar("factor", kFactor);
  }

  // The target after runs domain runs, each element computed in order as one range does.
  std::vector<double> expectedAfter(unsigned runs) const {
    std::vector<double> expected = target;
    for (unsigned run = 0; run < runs; ++run) {
      for (unsigned i = 0; i < kElements; ++i) {
        expected[i] = source[i] * kFactor + expected[i];
      }
    }
    return expected;
  }

  Kernel kernel{"REALn__REAL_REALn"};
  std::vector<double> source;
  std::vector<double> target;
};

class DomainConcurrency : public PluginTest {};

TEST_F(DomainConcurrency, CallersOnSeveralThreadsEachGetTheirOwnResult) {
  constexpr unsigned kCallers = 4;
  constexpr unsigned kRuns = 50;
  std::deque<RealAxpy> work;  // kernels stay where they are bound
  std::vector<std::vector<double>> expected;
  for (unsigned c = 0; c < kCallers; ++c) {
    work.emplace_back(0.5 + c);
    expected.push_back(work.back().expectedAfter(kRuns));
  }
  std::vector<std::thread> callers;
  for (RealAxpy& axpy : work) {
    callers.emplace_back([&axpy] {
      for (unsigned run = 0; run < kRuns; ++run) {
        axpy.kernel.get().runDomain({0, kElements}, kThreads, kGrain);
      }
    });
  }
  for (std::thread& caller : callers) {
    caller.join();
  }
  for (unsigned c = 0; c < kCallers; ++c) {
    SCOPED_TRACE("caller " + std::to_string(c));
    expectBits(work[c].target, expected[c]);
  }
}

TEST_F(DomainConcurrency, WorkersWokenFromSleepRunTheirParts) {
  constexpr unsigned kRuns = 3;
  // Longer than the workers wait before they sleep.
  constexpr auto kIdle = std::chrono::milliseconds(30);
  RealAxpy axpy(0.5);
  const std::vector<double> expected = axpy.expectedAfter(kRuns);
  std::thread caller([&] {
    for (unsigned run = 0; run < kRuns; ++run) {
      std::this_thread::sleep_for(kIdle);
      axpy.kernel.get().runDomain({0, kElements}, kThreads, kGrain);
    }
  });
  caller.join();
  expectBits(axpy.target, expected);
}

}  // namespace
}  // namespace zyntest
