// A child made by fork after its parent has split a domain: the child's own split calls run on
// workers of its own and give the right result, and the parent's workers serve on as before.
// Under AddressSanitizer the child exits through exit(), so LeakSanitizer checks it too.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <thread>
#include <vector>

#include "zynhost/DomainThreads.h"
#include "zynhost/WorkerPool.h"

#if defined(__SANITIZE_THREAD__)
// The child starts threads after its multi-threaded parent forked, which ThreadSanitizer
// otherwise stops at.
extern "C" const char* __tsan_default_options() { return "die_after_fork=0"; }
#endif

namespace zyntest {
namespace {

using Range = zyn::IndexRangeT<unsigned>;

constexpr unsigned kN = 40'000;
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

enum ChildResult { kSplitRight = 0, kNotRun = 1, kNoWorker = 2, kWrongValue = 3 };

// One split call over parts parts: which of the failures it shows, if any.
ChildResult splitOnce(unsigned parts) {
  SplitRun run(kN);
  if (!zynhost::runInParts({0, kN}, parts, {}, zynhost::PartWork(run))) {
    return kNotRun;
  }
  if (run.partsOnWorkers.load() == 0) {
    return kNoWorker;
  }
  for (unsigned i = 0; i < kN; ++i) {
    if (run.values[i] != expected(i)) {
      return kWrongValue;
    }
  }
  return kSplitRight;
}

TEST(DomainConcurrency, AForkedChildSplitsOnWorkersOfItsOwn) {
  if (zynhost::coreCount() < 2) {
    GTEST_SKIP() << "one core: the dispatch never splits";
  }
  const unsigned parts = std::min(4u, zynhost::coreCount());
  ASSERT_EQ(splitOnce(parts), kSplitRight) << "in the parent, before the fork";
  // As a later fork meets them: every worker done with the call and asleep.
  std::this_thread::sleep_for(kIdleWorkersAsleep);
  const pid_t child = fork();
  ASSERT_NE(child, -1);
  if (child == 0) {
    const ChildResult first = splitOnce(parts);
    std::exit(first != kSplitRight ? first : splitOnce(parts));
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status)) << "status " << status;
  EXPECT_EQ(WEXITSTATUS(status), kSplitRight)
      << "1: not run, 2: no part on a worker, 3: a wrong value, other: a sanitizer's report";
  EXPECT_EQ(splitOnce(parts), kSplitRight) << "in the parent, after the fork";
}

}  // namespace
}  // namespace zyntest
