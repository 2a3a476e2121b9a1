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
#include "zynhost/WorkerPool.h"

namespace zyntest {
namespace {

using Range = zyn::IndexRangeT<unsigned>;
using zynhost::kMinimumPart;

unsigned cores() { return zynhost::coreCount(); }

// The parts of a domain far beyond the caches on threads threads (capped at the cores).
unsigned manyParts(unsigned threads) {
  const unsigned used = std::min(threads, cores());
  return used < 2 ? 1 : std::min(used * zynhost::kPartsPerThread, zynhost::kMaxParts);
}

TEST(DomainParts, TheNumberOfPartsFollowsFromTheElementsAndTheThreads) {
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
    EXPECT_EQ(std::max(zynhost::partCount(c.elements, c.threads, c.grain), 1u), c.parts);
  }
}

TEST(DomainParts, BoundariesAreContiguousAndBeginCacheLines) {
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
    EXPECT_EQ(zynhost::partBegin(c.domain, c.parts, 0, layout), c.domain.begin());
    EXPECT_EQ(zynhost::partBegin(c.domain, c.parts, c.parts, layout), c.domain.end());
    for (unsigned k = 1; k < c.parts; ++k) {
      const unsigned boundary = zynhost::partBegin(c.domain, c.parts, k, layout);
      EXPECT_GT(boundary, previous) << "part " << k - 1 << " is empty";
      EXPECT_LT(boundary, c.domain.end());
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
  explicit Coverage(unsigned n) : runs(std::make_unique<std::atomic<unsigned>[]>(n)) {}
  void operator()(Range part) {
    for (unsigned i = part.begin(); i < part.end(); ++i) {
      runs[i].fetch_add(1);
    }
    std::lock_guard lock(mutex);
    threads.insert(std::this_thread::get_id());
    parts.push_back(part);
  }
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
    ASSERT_TRUE(zynhost::runInParts({0, kN}, parts, parts, {}, zynhost::PartWork(coverage)));
    for (unsigned i = 0; i < kN; ++i) {
      ASSERT_EQ(coverage.runs[i].load(), 1u) << "index " << i;
    }
    EXPECT_EQ(coverage.parts.size(), parts);
    EXPECT_EQ(coverage.threads.count(std::this_thread::get_id()), 1u);
  }
}

TEST(DomainDispatch, ACallWhileTheWorkersAreBusyRunsOnItsOwn) {
  if (cores() < 2) {
    GTEST_SKIP() << "one core: the dispatch never splits";
  }
  std::atomic<unsigned> nestedRefused{0};
  auto outer = [&](Range part) {
    Coverage inner(part.end());
    if (!zynhost::runInParts(part, 2, 2, {}, zynhost::PartWork(inner))) {
      nestedRefused.fetch_add(1);
    }
    EXPECT_TRUE(inner.parts.empty());
  };
  ASSERT_TRUE(zynhost::runInParts({0, 1000}, 2, 2, {}, zynhost::PartWork(outer)));
  EXPECT_EQ(nestedRefused.load(), 2u);
}

TEST(DomainDispatch, AnExceptionInAPartReachesTheCallerAfterEveryPart) {
  if (cores() < 2) {
    GTEST_SKIP() << "one core: the dispatch never splits";
  }
  constexpr unsigned kParts = 2;
  std::atomic<unsigned> ended{0};
  auto failing = [&](Range part) {
    ended.fetch_add(1);
    if (part.begin() != 0) {
      throw std::runtime_error("part failed");
    }
  };
  EXPECT_THROW(zynhost::runInParts({0, 1000}, kParts, kParts, {}, zynhost::PartWork(failing)),
               std::runtime_error);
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
    EXPECT_EQ(zynhost::threadRequestFrom(c.text), c.requested);
  }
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
  for (unsigned threads : {zynhost::kMaxRequestedThreads + 1, 65537u, 4294967295u}) {
    SCOPED_TRACE(std::to_string(threads) + " threads");
    try {
      kernel.get().runDomain({0, 4}, threads, 0);
      ADD_FAILURE() << "no exception";
    } catch (const std::invalid_argument& error) {
      EXPECT_NE(std::string(error.what()).find(std::to_string(zynhost::kMaxRequestedThreads)),
                std::string::npos)
          << error.what();
    }
    EXPECT_THROW(zynhost::planDomain(kernel.get(), {0, 4}, threads, 0), std::invalid_argument);
    expectBits(target, {0.0, 0.0, 0.0, 0.0});
  }
}

TEST_F(DomainThreads, TheThreadsUsedAreCappedAtTheCores) {
  Kernel kernel("REALn__REAL_REALn");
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

}  // namespace
}  // namespace zyntest
