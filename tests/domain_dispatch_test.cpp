// The host's dispatch of a domain: how many parts it makes of how many elements, where their
// boundaries fall, that the parts cover the domain once with the caller taking one, that a
// call made while the workers serve another runs on its own, that exceptions reach the caller,
// and that thread counts beyond the supported are refused before anything runs.
#include <algorithm>
#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "PluginTest.h"
#include "TestValues.h"
#include "zynhost/DomainPlan.h"
#include "zynhost/DomainThreads.h"
#include "zynhost/Hooks.h"
#include "zynhost/WorkerPool.h"

namespace zyntest {
namespace {

using Range = zyn::IndexRangeT<unsigned>;
using zynhost::kMinimumPart;

// Expected values are built from this count instead of fixed numbers, so the tables hold on a
// machine with any number of cores; tests that need a real split skip below 2.
unsigned cores() { return zynhost::coreCount(); }

// The parts of a domain far beyond the caches on threads threads (capped at the cores).
unsigned manyParts(unsigned threads) {
  const unsigned used = std::min(threads, cores());
  // A single thread gets one part, not a multiple of kPartsPerThread: asking for 4 threads on one
  // core gives 1, on two cores the smaller of 2 * kPartsPerThread and kMaxParts.
  return used < 2 ? 1 : std::min(used * zynhost::kPartsPerThread, zynhost::kMaxParts);
}

TEST(DomainParts, TheNumberOfPartsFollowsFromTheElementsAndTheThreads) {
  // A grain of 0 leaves the part size to the host, which then wants kMinimumPart elements per
  // part. A given grain is the least size of a part: 100 elements at grain 40 make 100 / 40 = 2
  // parts, and at grain 51 just 1. Below kManyPartsFrom elements the threads cap the parts, so
  // grain 10 gives at most 8 and not 10; from there on parts may outnumber threads, as in the row
  // that expects 3 parts even on two cores.
  struct Case {
    unsigned elements, threads, grain, parts;
  } cases[] = {
      {0, 4, 0, 1},
      {2 * kMinimumPart - 1, 4, 0, 1},
      {2 * kMinimumPart, 4, 0, std::min(2u, cores())},
      {5 * kMinimumPart + 7, 4, 0, std::min(4u, cores())},
      {zynhost::kManyPartsFrom - 1, 4, 0, std::min(4u, cores())},
      {zynhost::kManyPartsFrom, 4, 0, manyParts(4)},
      {zynhost::kManyPartsFrom, 4, zynhost::kManyPartsFrom / 3, cores() > 1 ? 3u : 1u},
      {1u << 26, 0, 0, manyParts(cores())},
      {1u << 26, 1, 0, 1},
      {1u << 26, zynhost::kMaxRequestedThreads, 0, manyParts(cores())},
      {100, 8, 10, std::min(8u, cores())},
      {100, 8, 40, std::min(2u, cores())},
      {100, 8, 51, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.elements) + " elements, " + std::to_string(c.threads) +
                 " threads, grain " + std::to_string(c.grain));
    // Zero parts and one part both mean that nothing is split, so 0 is raised to 1 and the table
    // needs one expected value for either answer.
    EXPECT_EQ(std::max(zynhost::partCount(c.elements, c.threads, c.grain), 1u), c.parts);
  }
}

TEST(DomainParts, BoundariesAreContiguousAndBeginCacheLines) {
  // The alignment makes startByte the true distance from a cache line's start. The array lends its
  // address to the layout and is not read by this test; it is static because its 64 KiB would be a
  // lot for a stack.
  alignas(64) static double storage[8 * 1024];
  struct Case {
    const char* name;
    Range domain;
    unsigned parts;
    std::size_t stride;
    std::size_t startByte;  // where element 0 lies from a cache line's start
  } cases[] = {
      {"reals", {0, 5000}, 3, 8, 0},     {"reals, storage off the line", {3, 5001}, 7, 8, 24},
      {"Vec3s", {1, 2001}, 4, 32, 0},    {"Vec3s half a line off", {0, 999}, 5, 32, 32},
      {"matrices", {10, 611}, 6, 96, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const zynhost::PartLayout layout{reinterpret_cast<const char*>(storage) + c.startByte,
                                     c.stride};
    unsigned previous = c.domain.begin();
    // The outer ends stay exact even where they miss a cache line. In the second case element 3
    // lies at byte 24 + 3 * 8 = 48 of a line, yet part 0 must still begin there, or elements 3 and
    // 4 would be lost.
    EXPECT_EQ(zynhost::partBegin(c.domain, c.parts, 0, layout), c.domain.begin());
    EXPECT_EQ(zynhost::partBegin(c.domain, c.parts, c.parts, layout), c.domain.end());
    for (unsigned k = 1; k < c.parts; ++k) {
      const unsigned boundary = zynhost::partBegin(c.domain, c.parts, k, layout);
      EXPECT_GT(boundary, previous) << "part " << k - 1 << " is empty";
      EXPECT_LT(boundary, c.domain.end());
      // With 96-byte matrices starting on a line, just the even indices qualify: 2 * 96 = 192 is
      // three lines, while 96 is one and a half. With reals starting at byte 24, index 5 is the
      // first to qualify, as 24 + 40 = 64.
      EXPECT_EQ((c.startByte + boundary * c.stride) % 64, 0u) << "boundary " << boundary;
      // Near the even split: within one cache line's worth of elements of it.
      const double even = c.domain.begin() + double(c.domain.size()) * k / c.parts;
      EXPECT_LE(even - boundary, 64.0) << "boundary " << boundary;
      previous = boundary;
    }
  }
}

// Records which thread ran which index.
struct Coverage {
  // firstIndex is subtracted from each index, so n counters are enough wherever the domain starts.
  // make_unique value-initializes the array, so the counts start at 0.
  explicit Coverage(unsigned n, unsigned firstIndex = 0)
      : first(firstIndex), runs(std::make_unique<std::atomic<unsigned>[]>(n)) {}
  void operator()(Range part) {
    for (unsigned i = part.begin(); i < part.end(); ++i) {
      // A count, not a flag, so that an element run twice shows as 2. It is atomic because
      // overlapping parts, the very error looked for, would have two threads adding to one
      // counter.
      runs[i - first].fetch_add(1);
    }
    // Taken after the loop, so that parts can overlap in time; it guards the set and the vector.
    // An empty part is recorded too, which the tests that count parts rely on.
    std::lock_guard lock(mutex);
    threads.insert(std::this_thread::get_id());
    parts.push_back(part);
  }
  unsigned runsOf(unsigned i) const { return runs[i - first].load(); }
  unsigned first;
  std::unique_ptr<std::atomic<unsigned>[]> runs;
  std::mutex mutex;
  std::set<std::thread::id> threads;
  std::vector<Range> parts;
};

TEST(DomainDispatch, PartsCoverTheDomainOnceAndTheCallerTakesPart) {
  if (cores() < 2) {
    GTEST_SKIP() << "one core: the dispatch never splits";
  }
  constexpr unsigned kN = 100'000;
  for (unsigned parts : {2u, cores()}) {
    SCOPED_TRACE(std::to_string(parts) + " parts");
    Coverage coverage(kN);
    // A false return means that the work was not run, so the counters below would say nothing;
    // hence the ASSERT.
    ASSERT_TRUE(zynhost::runInParts({0, kN}, parts, parts, {}, zynhost::PartWork(coverage)));
    for (unsigned i = 0; i < kN; ++i) {
      ASSERT_EQ(coverage.runs[i].load(), 1u) << "index " << i;
    }
    EXPECT_EQ(coverage.parts.size(), parts);
    EXPECT_EQ(coverage.threads.count(std::this_thread::get_id()), 1u);
  }
}

TEST(DomainDispatch, ThreadsTakingPartsAsTheyComeFreeCoverEveryElementOnce) {
  struct Case {
    Range domain;
    unsigned threads, grain;  // grain: elements per part, the last part taking the rest
  } cases[] = {
      {{0, 10'000}, 2, 1000},  {{0, 10'000}, 4, 333},
      {{17, 50'017}, 3, 997},  {{0, 4096}, 8, 64},
      {{5, 6}, 4, 1},          {{0, 100'000}, 1, 1000},
      {{0, 70'000}, 1024, 65}, {{1, 1'000'001}, 0, 977},
      {{0, 3 * 1024}, 4, 1},   {{4'294'000'000u, 4'294'967'295u}, 5, 250'000},
  };
  for (const Case& c : cases) {
    // Integer division leaves the remainder to the last part: 10,000 elements at grain 333 make 30
    // parts. The grain must not be 0 here.
    const unsigned parts = std::min(c.domain.size() / c.grain, zynhost::kMaxParts);
    // The request, which may be 0 or far above the cores, is resolved first, so that the
    // expectations below use the same number as the dispatch.
    const unsigned threads = zynhost::threadsFor(c.threads);
    SCOPED_TRACE(std::to_string(c.domain.size()) + " elements from " +
                 std::to_string(c.domain.begin()) + ", " + std::to_string(parts) + " parts, " +
                 std::to_string(c.threads) + " threads");
    // The last case begins at 4,294,000,000: counting from its first index takes 967,295 counters
    // instead of over four billion.
    Coverage coverage(c.domain.size(), c.domain.begin());
    ASSERT_TRUE(zynhost::runInParts(c.domain, parts, threads, {}, zynhost::PartWork(coverage)));
    // Parts are recorded in the order in which threads finish them, which differs from run to run,
    // so they are sorted before being checked for gaps.
    std::sort(coverage.parts.begin(), coverage.parts.end(),
              [](Range a, Range b) { return a.begin() < b.begin(); });
    // One part or one thread: the whole domain as one range.
    ASSERT_EQ(coverage.parts.size(), parts < 2 || threads < 2 ? 1u : parts);
    // Parts shorter than the cache-line grid may come out empty; the others follow on.
    unsigned next = c.domain.begin();
    for (const Range& part : coverage.parts) {
      if (part.size() != 0) {
        EXPECT_EQ(part.begin(), next) << "parts are not contiguous";
        next = part.end();
      }
    }
    EXPECT_EQ(next, c.domain.end());
    for (unsigned i = c.domain.begin(); i != c.domain.end(); ++i) {
      ASSERT_EQ(coverage.runsOf(i), 1u) << "index " << i;
    }
    // An upper bound, not an equality: a quick thread may take several parts and leave none for
    // another. The caller, checked next, must have run at least one.
    EXPECT_LE(coverage.threads.size(), std::min(threads, std::max(parts, 1u)));
    EXPECT_EQ(coverage.threads.count(std::this_thread::get_id()), 1u);
  }
}

TEST(DomainDispatch, ACallWhileTheWorkersAreBusyRunsOnItsOwn) {
  if (cores() < 2) {
    GTEST_SKIP() << "one core: the dispatch never splits";
  }
  std::atomic<unsigned> nestedRefused{0};
  auto outer = [&](Range part) {
    // Indices count from 0 here, so the size is the part's end, not its length; the part that ends
    // at 1000 needs 1000 counters.
    Coverage inner(part.end());
    if (!zynhost::runInParts(part, 2, 2, {}, zynhost::PartWork(inner))) {
      nestedRefused.fetch_add(1);
    }
    // A refused call must not have run anything: its caller will do the whole range itself, and
    // elements already updated would be updated twice.
    EXPECT_TRUE(inner.parts.empty());
  };
  ASSERT_TRUE(zynhost::runInParts({0, 1000}, 2, 2, {}, zynhost::PartWork(outer)));
  // Both outer parts must be refused, the one on the calling thread as well as one on a worker.
  EXPECT_EQ(nestedRefused.load(), 2u);
}

TEST(DomainDispatch, AnExceptionInAPartReachesTheCallerAfterEveryPart) {
  if (cores() < 2) {
    GTEST_SKIP() << "one core: the dispatch never splits";
  }
  constexpr unsigned kParts = 2;
  std::atomic<unsigned> ended{0};
  auto failing = [&](Range part) {
    // Counted before the throw, so that the failing part is included in the total.
    ended.fetch_add(1);
    // One of the two parts begins at 0, so exactly one throws, whichever thread runs it.
    if (part.begin() != 0) {
      throw std::runtime_error("part failed");
    }
  };
  EXPECT_THROW(zynhost::runInParts({0, 1000}, kParts, kParts, {}, zynhost::PartWork(failing)),
               std::runtime_error);
  // The work refers to locals of the caller, so the exception may not leave the call while a part
  // is still to run; a count of 2 shows that neither part was dropped.
  EXPECT_EQ(ended.load(), kParts);
  // The workers serve the next call as before.
  Coverage coverage(1000);
  EXPECT_TRUE(zynhost::runInParts({0, 1000}, kParts, kParts, {}, zynhost::PartWork(coverage)));
  EXPECT_EQ(coverage.parts.size(), kParts);
}

TEST(ThreadRequests, TextIsACountInDigitsUpToTheLimit) {
  struct Case {
    const char* text;
    std::optional<unsigned> requested;
  } cases[] = {
      {"0", 0u},
      {"1", 1u},
      {"1024", 1024u},
      {"0004", 4u},
      {"00000000000000000000012", 12u},
      {"1025", std::nullopt},
      {"", std::nullopt},
      {"-1", std::nullopt},
      {"+1", std::nullopt},
      {" 1", std::nullopt},
      {"1 ", std::nullopt},
      {"4x", std::nullopt},
      {"0x10", std::nullopt},
      {"4294967297", std::nullopt},
      {"99999999999999999999999", std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string("\"") + c.text + "\"");
    // The optional keeps "0", a valid request, apart from text that is no request. 4294967297 is
    // 2^32 + 1 and would pass as 1 if the digits wrapped in 32 bits; leading zeros, however many,
    // change nothing.
    EXPECT_EQ(zynhost::threadRequestFrom(c.text), c.requested);
  }
  // Both ends of the range are included: 0 and the limit pass, one past either end does not.
  EXPECT_TRUE(zynhost::isThreadRequest(0));
  EXPECT_TRUE(zynhost::isThreadRequest(zynhost::kMaxRequestedThreads));
  EXPECT_FALSE(zynhost::isThreadRequest(zynhost::kMaxRequestedThreads + 1));
  EXPECT_FALSE(zynhost::isThreadRequest(-1));
}

class DomainThreads : public PluginTest {};

TEST_F(DomainThreads, MoreThreadsThanSupportedAreRefusedBeforeAnythingRuns) {
  Kernel kernel("REALn__REAL_REALn");
  std::vector<double> source(4, 1.0);
  std::vector<double> target(4, 0.0);
  kernel.bindArray("source", source);
  kernel.bindArray("target", target);
  kernel.setScalar("factor", 1.0);
  // 65537 is 2^16 + 1 and would turn into a valid 1 if cut to 16 bits; 4294967295 is the largest
  // unsigned, which a -1 becomes on conversion.
  for (unsigned threads : {zynhost::kMaxRequestedThreads + 1, 65537u, 4294967295u}) {
    SCOPED_TRACE(std::to_string(threads) + " threads");
    // Caught by hand instead of with EXPECT_THROW because the message is checked too: it must name
    // the limit.
    try {
      kernel.get().runDomain({0, 4}, threads, 0);
      ADD_FAILURE() << "no exception";
    } catch (const std::invalid_argument& error) {
      EXPECT_NE(std::string(error.what()).find(std::to_string(zynhost::kMaxRequestedThreads)),
                std::string::npos)
          << error.what();
    }
    EXPECT_THROW(zynhost::planDomain(kernel.get(), {0, 4}, threads, 0), std::invalid_argument);
    // An update adds source times factor, so any element that had run would hold 1.0 instead of
    // 0.0.
    expectBits(target, {0.0, 0.0, 0.0, 0.0});
  }
}

TEST_F(DomainThreads, TheThreadsUsedAreCappedAtTheCores) {
  Kernel kernel("REALn__REAL_REALn");
  // The least size at which parts outnumber threads, so that plan.parts shows the thread count
  // multiplied and not merely the threads.
  constexpr unsigned kN = zynhost::kManyPartsFrom;
  std::vector<double> source(kN, 1.0);
  std::vector<double> target(kN, 0.0);
  kernel.bindArray("source", source);
  kernel.bindArray("target", target);
  kernel.setScalar("factor", 1.0);
  struct Case {
    unsigned asked, used;
    zynhost::Unsplit unsplit;
  } cases[] = {
      {0, cores(), cores() > 1 ? zynhost::Unsplit::None : zynhost::Unsplit::OneThread},
      {1, 1, zynhost::Unsplit::OneThread},
      {zynhost::kMaxRequestedThreads, cores(),
       cores() > 1 ? zynhost::Unsplit::None : zynhost::Unsplit::OneThread},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.asked) + " threads asked for");
    const zynhost::DomainPlan plan = zynhost::planDomain(kernel.get(), {0, kN}, c.asked, 0);
    EXPECT_EQ(plan.threads, c.used);
    EXPECT_EQ(plan.parts, manyParts(c.used));
    EXPECT_EQ(plan.unsplit, c.unsplit);
  }
}

// A REALn__REAL_REALn kernel over n reals of varied values, and the target as one in-order
// range leaves it.
struct RealsAgainstOneRange {
  explicit RealsAgainstOneRange(unsigned n) : source(n), target(n) {
    for (unsigned i = 0; i < n; ++i) {
      // The source repeats after 4099 elements and the target after 31, so a pair of values recurs
      // only after 4099 * 31 = 127,069: an update made from a neighbouring element changes the
      // bits.
      source[i] = 1.0 + 0x1p-20 * (i % 4099);
      target[i] = 0.5 + 0x1p-12 * (i % 31);
    }
    // Copied before either kernel runs, so that both start from the same target. The constructor
    // runs just the single one; the test runs the member kernel and then compares target with
    // oneRange.
    oneRange = target;
    Kernel single("REALn__REAL_REALn");
    single.bindArray("source", source);
    single.bindArray("target", oneRange);
    single.setScalar("factor", kFactor);
    single.get().runRange({0, n});
    kernel.bindArray("source", source);
    kernel.bindArray("target", target);
    kernel.setScalar("factor", kFactor);
  }

  // 0.3 has no exact binary form, so the products round and a differently computed update can show
  // in the last bit.
  static constexpr double kFactor = 0.3;
  std::vector<double> source, target, oneRange;
  // Declared after the vectors it is bound to, so it is destroyed before them.
  Kernel kernel{"REALn__REAL_REALn"};
};

TEST_F(DomainThreads, ADomainInMorePartsThanThreadsLeavesTheBitsOfOneRange) {
  constexpr unsigned kN = zynhost::kManyPartsFrom + 37;
  for (unsigned threads : {2u, 3u, 0u}) {
    SCOPED_TRACE(std::to_string(threads) + " threads asked for");
    // Built anew for each thread count, since a run adds to the target and a second one over the
    // same values would no longer match oneRange.
    RealsAgainstOneRange reals(kN);
    const zynhost::DomainPlan plan = zynhost::planDomain(reals.kernel.get(), {0, kN}, threads, 0);
    // One core gives one part on one thread, where the comparison would fail; the bits are still
    // checked there.
    if (cores() > 1) {
      EXPECT_GT(plan.parts, plan.threads);
    }
    reals.kernel.get().runDomain({0, kN}, threads, 0);
    expectBits(reals.target, reals.oneRange);
  }
}

TEST_F(DomainThreads, AWorkerThatFailsToStartIsLeftOutAndTheDomainStillRunsRight) {
  if (cores() < 2) {
    GTEST_SKIP() << "one core: the dispatch starts no worker";
  }
  constexpr unsigned kN = 4096;
  constexpr unsigned kGrain = 64;
  const unsigned threads = std::min(4u, cores());
  struct Case {
    unsigned failingStart;  // which start of a worker fails, from 1; 0: none
    unsigned threads;
    zynhost::Unsplit unsplit;
  };
  // The caller is one of the threads, so 4 threads take 3 starts. If start k fails, the k - 1
  // workers before it and the caller remain, which makes k threads: failing start 3 leaves 3, and
  // failing start 1 leaves the caller alone and the domain unsplit.
  std::vector<Case> cases = {{0, threads, zynhost::Unsplit::None},
                             {1, 1, zynhost::Unsplit::OneThread}};
  // Stops below threads because there are just threads - 1 starts to fail; on two cores the loop
  // adds nothing.
  for (unsigned failing = 2; failing < threads; ++failing) {
    cases.push_back({failing, failing, zynhost::Unsplit::None});
  }
  for (const Case& c : cases) {
    SCOPED_TRACE("start " + std::to_string(c.failingStart) + " fails");
    // In a new process, whose pool has started no worker yet.
    expectInChildProcess([&] {
      // Set before the first planning call, whose thread count is already expected to reflect the
      // failed start.
      zynhost::failAt(zynhost::Operation::StartWorker, c.failingStart);
      RealsAgainstOneRange reals(kN);
      const zynhost::DomainPlan plan =
          zynhost::planDomain(reals.kernel.get(), {0, kN}, threads, kGrain);
      EXPECT_EQ(plan.threads, c.threads);
      EXPECT_EQ(plan.unsplit, c.unsplit);
      reals.kernel.get().runDomain({0, kN}, threads, kGrain);
      expectBits(reals.target, reals.oneRange);
      EXPECT_EQ(zynhost::planDomain(reals.kernel.get(), {0, kN}, threads, kGrain).threads,
                c.threads)
          << "a worker was started after one had failed to";
    });
  }
}

}  // namespace
}  // namespace zyntest
