// Kernels run on worker threads while another thread keeps writing every double that no call
// may touch: the fourth doubles of Vec3 elements and matrix rows, and the elements beyond the
// reach of the ranges (of the windows, for the offset kernels). Over separate arrays several
// workers share one kernel, each on a disjoint range of its own; with the source inside the
// target's storage, where calls read what they write, one worker runs the ranges. Under
// ThreadSanitizer a kernel that kept state between calls, touched a neighbour's elements or so
// much as read a foreign double shows as a data race; in every build the arrays must end as a
// plain loop on one thread leaves them, with the writer's last values in the foreign doubles.
#include <algorithm>
#include <atomic>
#include <cstdint>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "KernelCatalogue.h"
#include "PluginTest.h"
#include "TestValues.h"

namespace zyntest {
namespace {

using Range = zyn::IndexRangeT<unsigned>;

// The domain [0, kDomain) in uneven ranges, so that the boundaries between workers fall inside
// vector steps and between neighbouring doubles of one cache line.
constexpr unsigned kDomain = 800;
const std::vector<Range> kRanges = {{0, 197}, {197, 398}, {398, 603}, {603, kDomain}};
constexpr unsigned kRepeats = 40;  // runs of each worker's ranges

// The offset kernels' offsets. Their target ends kCutTarget elements short of the domain, so the
// last range's target window is cut.
constexpr unsigned kSourceOffset = 5;
constexpr unsigned kTargetOffset = 3;
constexpr unsigned kFactorOffset = 7;
constexpr unsigned kCutTarget = 9;
// Elements past the reach of every call, at the end of the arrays.
constexpr unsigned kTail = 2;

// Where one array of the kernel lives in the arena of doubles, its element count, its stride in
// doubles, and its offset: the first element that calls reach.
struct View {
  const char* name;
  std::size_t first;
  unsigned count, stride, offset;

  std::size_t end() const { return first + std::size_t{count} * stride; }
  // True if calls over the domain may read or write arena double d: a real, or an x, y or z, of
  // an element from the offset on within the domain's reach.
  bool reaches(std::size_t d) const {
    if (d < first || d >= end()) {
      return false;
    }
    const std::size_t local = d - first;
    const std::size_t element = local / stride;
    return element >= offset && element < offset + kDomain && !(stride >= 4 && local % 4 == 3);
  }
};

struct Storage {
  std::vector<double> arena;
  View source, target, factor;

  double* at(const View& view, unsigned element) {
    return &arena[view.first + std::size_t{element} * view.stride];
  }

  // Every double of the arena that no call may read or write.
  std::vector<double*> foreignDoubles() {
    std::vector<double*> foreign;
    for (std::size_t d = 0; d < arena.size(); ++d) {
      if (!source.reaches(d) && !target.reaches(d) && !factor.reaches(d)) {
        foreign.push_back(&arena[d]);
      }
    }
    return foreign;
  }

  // Which elements arena double d belongs to.
  std::string whereIs(std::size_t d) const {
    std::string where;
    for (const View* view : {&source, &target, &factor}) {
      if (d >= view->first && d < view->end()) {
        const std::size_t local = d - view->first;
        where += std::string(where.empty() ? "" : ", ") + view->name + " element " +
                 std::to_string(local / view->stride) + " double " +
                 std::to_string(local % view->stride);
      }
    }
    return where;
  }
};

View factorView(const CataloguedKernel& c, std::size_t first) {
  switch (c.factor) {
    case FactorKind::Real:
      return {"factor", first, 1, 1, 0};
    case FactorKind::Vec3:
      return {"factor", first, 1, 4, 0};
    case FactorKind::RealArray: {
      const unsigned offset = c.hasOffsets() ? kFactorOffset : 0;
      return {"factor", first, offset + kDomain + kTail, 1, offset};
    }
    case FactorKind::MatrixArray:
      break;
  }
  return {"factor", first, kDomain + kTail, 12, 0};
}

// Source, target and factor with random values, apart, or with the source inside the target's
// storage one element on (source element i is target element i + 1).
Storage makeStorage(const CataloguedKernel& c, bool sourceInTarget) {
  const unsigned sourceOffset = c.hasOffsets() ? kSourceOffset : 0;
  const unsigned targetOffset = c.hasOffsets() ? kTargetOffset : 0;
  const unsigned targetCount =
      c.hasOffsets() ? targetOffset + kDomain - kCutTarget : kDomain + kTail;
  const auto stride = static_cast<unsigned>(c.stride);
  Storage s;
  s.target = {"target", 0, targetCount, stride, targetOffset};
  if (sourceInTarget) {
    s.source = {"source", stride, targetCount - 1, stride, sourceOffset};
    s.factor = factorView(c, s.target.end());
  } else {
    s.source = {"source", s.target.end(), sourceOffset + kDomain + kTail, stride, sourceOffset};
    s.factor = factorView(c, s.source.end());
  }
  s.arena.resize(s.factor.end());
  std::mt19937_64 random(7);
  std::uniform_real_distribution<double> value(-1, 1);
  std::generate(s.arena.begin(), s.arena.end(), [&] { return value(random); });
  return s;
}

void bind(Kernel& kernel, const CataloguedKernel& c, Storage& s) {
  kernel.bindArray("source", s.at(s.source, 0), s.source.count);
  kernel.bindArray("target", s.at(s.target, 0), s.target.count);
  if (c.factorIsArray()) {
    kernel.bindArray("factor", s.at(s.factor, 0), s.factor.count);
  } else {
    kernel.bindScalarAt("factor", s.at(s.factor, 0));
  }
  if (c.hasOffsets()) {
    kernel.setScalar("sourceOffset", s.source.offset);
    kernel.setScalar("targetOffset", s.target.offset);
    if (c.factorIsArray()) {
      kernel.setScalar("factorOffset", s.factor.offset);
    }
  }
}

// t := t + factor × s for one element, f pointing at its factor.
void updateElement(const CataloguedKernel& c, const double* s, const double* f, double* t) {
  switch (c.factor) {
    case FactorKind::Real:
    case FactorKind::RealArray:
      for (std::size_t k = 0; k < std::min<std::size_t>(c.stride, 3); ++k) {
        t[k] = s[k] * f[0] + t[k];
      }
      break;
    case FactorKind::Vec3: {
      const double d = ((s[0] * f[0]) + (s[1] * f[1])) + (s[2] * f[2]);
      for (unsigned k = 0; k < 3; ++k) {
        t[k] = t[k] + d;
      }
      break;
    }
    case FactorKind::MatrixArray:
      for (unsigned r = 0; r < 3; ++r) {
        const double* row = f + 4 * r;
        t[r] = t[r] + (((row[0] * s[0]) + (row[1] * s[1])) + (row[2] * s[2]));
      }
      break;
  }
}

// All calls of all workers, one after another on this thread: index m of the domain pairs the
// elements m + offset of the arrays while all of them exist.
void plainLoop(const CataloguedKernel& c, Storage& s) {
  for (unsigned repeat = 0; repeat < kRepeats; ++repeat) {
    for (unsigned m = 0; m < kDomain; ++m) {
      const unsigned source = s.source.offset + m;
      const unsigned target = s.target.offset + m;
      const unsigned factor = c.factorIsArray() ? s.factor.offset + m : 0;
      if (source >= s.source.count || target >= s.target.count || factor >= s.factor.count) {
        break;
      }
      updateElement(c, s.at(s.source, source), s.at(s.factor, factor), s.at(s.target, target));
    }
  }
}

// What the writer gives foreign double d in round r: a signalling NaN, distinct for each double
// and for rounds up to 2^29 apart, so that arithmetic on one or a copy of one shows in the
// results.
double foreignValue(unsigned round, std::size_t d) {
  return fromBits(0x7FF4'0000'0000'0000u | std::uint64_t{round % (1u << 29)} << 20 | d);
}

// Runs the ranges of each worker, in order, kRepeats times over on a thread of the worker's own,
// while a writer thread writes the foreign doubles round after round until the workers are done;
// returns the writer's last round. The workers start once the writer has written a round, and
// nothing orders their accesses against the writer's.
unsigned runWithForeignWriter(zyn::CpuKernel& kernel, const std::vector<double*>& foreign,
                              const std::vector<std::vector<Range>>& workers) {
  std::atomic<unsigned> rounds{0};
  std::atomic<bool> workersDone{false};
  std::thread writer([&] {
    unsigned round = 0;
    do {
      ++round;
      for (std::size_t d = 0; d < foreign.size(); ++d) {
        *foreign[d] = foreignValue(round, d);
      }
      rounds.store(round, std::memory_order_relaxed);
    } while (!workersDone.load(std::memory_order_relaxed));
  });
  std::vector<std::thread> threads;
  for (const std::vector<Range>& ranges : workers) {
    threads.emplace_back([&kernel, &rounds, &ranges] {
      while (rounds.load(std::memory_order_relaxed) == 0) {
        std::this_thread::yield();
      }
      for (unsigned repeat = 0; repeat < kRepeats; ++repeat) {
        for (const Range& range : ranges) {
          kernel.runRange(range);
        }
      }
    });
  }
  for (std::thread& thread : threads) {
    thread.join();
  }
  workersDone.store(true, std::memory_order_relaxed);
  writer.join();
  return rounds.load();
}

// Runs the kernel of c over its storage on the workers and compares every double of the arena
// with the plain loop's, the foreign ones holding the writer's last values.
void expectRunMatchesPlainLoop(const CataloguedKernel& c, bool sourceInTarget,
                               const std::vector<std::vector<Range>>& workers) {
  Storage storage = makeStorage(c, sourceInTarget);
  Storage expected = storage;
  plainLoop(c, expected);

  Kernel kernel(c.implementation);
  bind(kernel, c, storage);
  const unsigned lastRound = runWithForeignWriter(kernel.get(), storage.foreignDoubles(), workers);

  const std::vector<double*> expectedForeign = expected.foreignDoubles();
  for (std::size_t d = 0; d < expectedForeign.size(); ++d) {
    *expectedForeign[d] = foreignValue(lastRound, d);
  }
  const auto differing =
      std::mismatch(storage.arena.begin(), storage.arena.end(), expected.arena.begin(),
                    [](double a, double e) { return bitsOf(a) == bitsOf(e); });
  if (differing.first != storage.arena.end()) {
    const auto d = static_cast<std::size_t>(differing.first - storage.arena.begin());
    ADD_FAILURE() << storage.whereIs(d) << " has bits " << std::hex << bitsOf(*differing.first)
                  << ", expected " << bitsOf(*differing.second);
  }
}

using Concurrency = PluginTest;

TEST_F(Concurrency, WorkersOnDisjointRangesOfOneKernelTouchOnlyTheirOwnElements) {
  std::vector<std::vector<Range>> oneRangeEach;
  for (const Range& range : kRanges) {
    oneRangeEach.push_back({range});
  }
  for (const CataloguedKernel& c : kernelCatalogue()) {
    SCOPED_TRACE(c.implementation);
    expectRunMatchesPlainLoop(c, false, oneRangeEach);
  }
}

// Source element i is target element i + 1: each call reads elements that it writes, so the
// ranges run on one worker, the writer still beside it.
TEST_F(Concurrency, KernelsOverSharedStorageLeaveTheForeignDoublesAlone) {
  for (const CataloguedKernel& c : kernelCatalogue()) {
    SCOPED_TRACE(c.implementation);
    expectRunMatchesPlainLoop(c, true, {kRanges});
  }
}

}  // namespace
}  // namespace zyntest
