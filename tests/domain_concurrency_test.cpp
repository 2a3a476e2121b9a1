// Domains run through the host's workers from several std::threads at once, and again after
// the workers have gone to sleep: every run must leave the arrays as one range leaves them, and
// a call with more parts than threads made after a pause gets a woken worker to run a part.
// Under ThreadSanitizer a handover of parts without the ordering it needs shows as a data race.
// A child made by fork after its parent has split a domain splits on workers of its own, with
// the right result, and the parent's workers serve on; under AddressSanitizer the child exits
// through exit(), so LeakSanitizer checks it too.
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <deque>
#include <string>
#include <thread>
#include <vector>

#include "PluginTest.h"
#include "TestValues.h"
#include "zynhost/DomainThreads.h"
#include "zynhost/WorkerPool.h"

#if defined(__SANITIZE_THREAD__)
// The forked child starts threads after its multi-threaded parent forked, which ThreadSanitizer
// otherwise stops at.
extern "C" __attribute__((visibility("default"))) const char* __tsan_default_options() {
  return "die_after_fork=0";
}
#endif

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

using Range = zyn::IndexRangeT<unsigned>;

constexpr unsigned kForkedN = 40'000;
// How long the caller's part waits for a worker to run another part.
constexpr auto kWorkerPatience = std::chrono::seconds(20);
// Well past the few milliseconds after which idle workers sleep.
constexpr auto kIdleWorkersAsleep = std::chrono::milliseconds(50);

double expected(unsigned i) { return 0.5 * i + 1.0; }

// Fills each index with expected(i); the caller's part waits until a part has run on another
// thread, so that a split with no worker to run it shows.
struct SplitRun {
  explicit SplitRun(unsigned n) : values(n, 0.0) {}

  void operator()(Range part) {
    for (unsigned i = part.begin(); i < part.end(); ++i) {
      values[i] = expected(i);
    }
    if (std::this_thread::get_id() != caller) {
      partsOnWorkers.fetch_add(1);
      return;
    }
    const auto start = std::chrono::steady_clock::now();
    while (partsOnWorkers.load() == 0 &&
           std::chrono::steady_clock::now() - start < kWorkerPatience) {
      std::this_thread::yield();
    }
  }

  std::thread::id caller = std::this_thread::get_id();
  std::vector<double> values;
  std::atomic<unsigned> partsOnWorkers{0};
};

// The child's exit status; a sanitizer's report in the child makes it 1 (or 23 and 66).
enum ChildResult { kSplitRight = 0, kNotRun = 11, kNoWorker = 12, kWrongValue = 13 };

// One split call over twice as many parts as threads: which of the failures it shows, if any.
// With more parts than threads the caller wakes sleeping workers at once, before its own part.
ChildResult splitOnce(unsigned threads) {
  SplitRun run(kForkedN);
  if (!zynhost::runInParts({0, kForkedN}, 2 * threads, threads, {}, zynhost::PartWork(run))) {
    return kNotRun;
  }
  if (run.partsOnWorkers.load() == 0) {
    return kNoWorker;
  }
  for (unsigned i = 0; i < kForkedN; ++i) {
    if (run.values[i] != expected(i)) {
      return kWrongValue;
    }
  }
  return kSplitRight;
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
  if (zynhost::coreCount() > 1) {
    std::this_thread::sleep_for(kIdle);
    EXPECT_EQ(splitOnce(std::min(kThreads, zynhost::coreCount())), kSplitRight)
        << "12: no part on a woken worker, 13: a wrong value";
  }
}

// --- fork ---------------------------------------------------------------------------------

TEST_F(DomainConcurrency, AForkedChildSplitsOnWorkersOfItsOwn) {
  if (zynhost::coreCount() < 2) {
    GTEST_SKIP() << "one core: the dispatch never splits";
  }
  const unsigned threads = std::min(4u, zynhost::coreCount());
  ASSERT_EQ(splitOnce(threads), kSplitRight) << "in the parent, before the fork";
  // As a later fork meets them: every worker done with the call and asleep.
  std::this_thread::sleep_for(kIdleWorkersAsleep);
  const pid_t child = fork();
  ASSERT_NE(child, -1);
  if (child == 0) {
    const ChildResult first = splitOnce(threads);
    std::exit(first != kSplitRight ? first : splitOnce(threads));
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status)) << "status " << status;
  EXPECT_EQ(WEXITSTATUS(status), kSplitRight)
      << "11: not run, 12: no part on a worker, 13: a wrong value, other: a sanitizer's report";
  EXPECT_EQ(splitOnce(threads), kSplitRight) << "in the parent, after the fork";
}

}  // namespace
}  // namespace zyntest
