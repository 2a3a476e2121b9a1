// What every kernel of the catalogue shares, one table over all eight (or over the five
// whole-array ones): the host calls of an empty and of any other range, reversed ranges, no
// fused multiply-add, ranges split by hand or across threads that give one range's bits, and
// no read outside the elements.
// Kernels are bound into one arena of doubles (KernelArena.h) and checked against the plain
// loops written in PlainLoops.h.
#include <algorithm>
#include <sstream>
#include <string>
#include <vector>

#include "GuardedStorage.h"
#include "KernelArena.h"
#include "KernelCatalogue.h"
#include "PlainLoops.h"
#include "PluginTest.h"
#include "TestValues.h"

namespace zyntest {
namespace {

std::string rangeText(unsigned begin, unsigned end) {
  std::ostringstream text;
  text << "[" << begin << ", " << end << ")";
  return text.str();
}

std::vector<std::string> sorted(std::vector<std::string> calls) {
  std::sort(calls.begin(), calls.end());
  return calls;
}

// Expects every double of actual to have the bits of the one at its index in expected.
void expectSameArena(const std::vector<double>& actual, const std::vector<double>& expected) {
  ASSERT_EQ(actual.size(), expected.size());
  for (std::size_t i = 0; i < actual.size(); ++i) {
    EXPECT_EQ(bitsOf(actual[i]), bitsOf(expected[i])) << "arena double " << i << " changed";
  }
}

using EveryKernel = PluginTest;

TEST_F(EveryKernel, AnEmptyRangeFetchesOnlyItsScalarsOrItsWindowsAndTouchesNothing) {
  constexpr unsigned kCount = 6;
  for (const CataloguedKernel& k : kernelCatalogue()) {
    Binding b = separateArrays(k, kCount, 0);
    std::vector<double> arena = randomArena(arenaSize(k, b), 1, ordinaryValue);
    const std::vector<double> before = arena;
    Kernel kernel(k.implementation);
    bindIntoArena(kernel, k, arena, b);
    for (unsigned at : {0u, 3u, kCount}) {
      SCOPED_TRACE(std::string(k.implementation) + " " + rangeText(at, at));
      CallRecorder recorder;
      kernel.run(at, at);
      EXPECT_EQ(sorted(recorder.calls()), k.emptyRangeFetches());
      expectSameArena(arena, before);
    }
  }
}

TEST_F(EveryKernel, ARangeFetchesEachStorageOnceWhateverItsLength) {
  for (const CataloguedKernel& k : kernelCatalogue()) {
    for (unsigned length : {1u, 50u}) {
      SCOPED_TRACE(std::string(k.implementation) + ", " + std::to_string(length) + " elements");
      Binding b = separateArrays(k, length, 0);
      std::vector<double> arena = randomArena(arenaSize(k, b), 2, ordinaryValue);
      Kernel kernel(k.implementation);
      bindIntoArena(kernel, k, arena, b);
      CallRecorder recorder;
      kernel.run(0, length);
      EXPECT_EQ(sorted(recorder.calls()), k.rangeFetches());
    }
  }
}

// Fills every element of b's arrays with the probe values described below.
void fillWithProbes(const CataloguedKernel& k, std::vector<double>& arena, const Binding& b) {
  const double s = kFmaProbeSource;
  const double f = kFmaProbeFactor;
  const std::size_t components = std::min<std::size_t>(k.stride, 3);
  for (unsigned i = 0; i < b.targetCount; ++i) {
    double* source = &arena[b.source + k.stride * i];
    double* target = &arena[b.target + k.stride * i];
    switch (k.factor) {
      case FactorKind::RealArray:
        arena[b.factor + i] = f;
        [[fallthrough]];
      case FactorKind::Real:
        std::fill_n(source, components, s);
        std::fill_n(target, components, -1.0);
        break;
      case FactorKind::MatrixArray:
        for (std::size_t r = 0; r < 3; ++r) {
          std::fill_n(&arena[b.factor + kMatrixDoubles * i + kVec3Doubles * r], 3, f);
        }
        [[fallthrough]];
      case FactorKind::Vec3:
        source[0] = s;
        source[i % 2 == 0 ? 1 : 2] = -s;
        break;
    }
  }
  if (k.factor == FactorKind::Real) {
    arena[b.factor] = f;
  } else if (k.factor == FactorKind::Vec3) {
    std::fill_n(&arena[b.factor], 3, f);
  }
}

// s = 1 + 2^-27 and f = 1 - 2^-27 give s * f = 1 - 2^-54, which rounds to 1: with t = -1 the
// separately rounded update is exactly 0, a fused one -2^-54. A dot product or a matrix row
// meets it as (s f + (-s) f) + 0 f or as (s f + 0 f) + (-s) f, in turn from element to element:
// fusing either sum leaves 2^-54 or -2^-54. Ranges of 1 to 37 elements run the vector loops
// and their remainders; the offset kernels also run on windows shifted apart.
TEST_F(EveryKernel, ProductsAndSumsAreRoundedSeparately) {
  struct Offsets {
    const char* what;
    unsigned source, target, factor;
  } offsetCases[] = {
      {"offsets 0", 0, 0, 0},
      {"source window shifted up by one", 1, 0, 0},
      {"target window shifted up by one", 0, 1, 0},
      {"factor window shifted up by one", 0, 0, 1},
      {"windows shifted apart", 1, 2, 3},
  };
  for (const CataloguedKernel& k : kernelCatalogue()) {
    for (const Offsets& offsets : offsetCases) {
      if (!k.hasOffsets() && &offsets != &offsetCases[0]) {
        continue;
      }
      for (unsigned count : {1u, 2u, 9u, 37u}) {
        for (unsigned begin : {0u, 1u}) {
          SCOPED_TRACE(std::string(k.implementation) + ", " + offsets.what + ", range " +
                       rangeText(begin, begin + count));
          Binding b = separateArrays(k, begin + count + 3, 0);
          b.begin = begin;
          b.end = begin + count;
          b.sourceOffset = offsets.source;
          b.targetOffset = offsets.target;
          b.factorOffset = offsets.factor;
          std::vector<double> arena(arenaSize(k, b), 0.0);
          fillWithProbes(k, arena, b);
          const std::vector<double> before = arena;
          runKernel(k, arena, b);
          expectPlainLoopResult(k, before, arena, b);
          for (unsigned m = 0; m < count; ++m) {
            const std::size_t t = b.target + k.stride * (begin + b.targetOffset + m);
            for (std::size_t c = 0; c < std::min<std::size_t>(k.stride, 3); ++c) {
              EXPECT_EQ(bitsOf(arena[t + c]), bitsOf(0.0)) << "pair " << m << " component " << c;
            }
          }
        }
      }
    }
  }
}

using WholeArrayKernels = PluginTest;

// Each kernel twice: over separate arrays, and over the layout in which a non-empty range
// would take the plain loop, since its writes may reach its later reads: the source one element
// below the target and the factor starting one double below the target element at the range's
// begin. A reversed range is empty to the fast-path choice, so it takes the plain loop only
// where the factor still straddles that element (the vector factor of "REAL3n_REAL3_REAL3n"),
// and in "REALn__REAL_REALn" on a processor without AVX2, which always takes it. A plain loop
// that ran from begin until it met end would write far beyond the arrays, so each kernel runs
// in a child process.
TEST_F(WholeArrayKernels, AReversedRangeUpdatesNothing) {
  constexpr unsigned kCount = 6;
  struct Range {
    unsigned begin, end;
  } ranges[] = {{1, 0}, {5, 2}, {kCount, 0}};
  for (const CataloguedKernel* k : wholeArrayKernels()) {
    SCOPED_TRACE(k->implementation);
    expectInChildProcess([&] {
      for (bool aliased : {false, true}) {
        for (const Range& r : ranges) {
          SCOPED_TRACE(std::string(k->implementation) + (aliased ? ", aliased" : ", separate") +
                       " " + rangeText(r.begin, r.end));
          Binding b = separateArrays(*k, kCount, 0);
          b.target += 2 * kVec3Doubles;
          if (aliased) {
            b.source = b.target - k->stride;
            b.factor = b.target + k->stride * r.begin - 1;
          }
          b.begin = r.begin;
          b.end = r.end;
          std::vector<double> arena = randomArena(arenaSize(*k, b), 3, ordinaryValue);
          const std::vector<double> before = arena;
          runKernel(*k, arena, b);
          expectSameArena(arena, before);
        }
      }
    });
  }
}

// Source, target and factor apart, so that the order of the ranges cannot change the result:
// one range, two ranges split anywhere in either order, and the domain split by the host
// across threads all give the plain loop's bits over the whole domain.
TEST_F(WholeArrayKernels, SplitRangesAndDomainsAcrossThreadsMatchOneRange) {
  constexpr unsigned kLength = 67;
  struct Split {
    const char* what;
    unsigned at;  // two ranges: [0, at) and [at, kLength)
    bool upperFirst;
    bool acrossThreads;  // instead, the domain [0, kLength) split by the host
    unsigned threads, grainSize;
  };
  std::vector<Split> splits = {{"one range", kLength, false, false, 0, 0}};
  for (unsigned at : {0u, 1u, 31u, 66u, 67u}) {
    splits.push_back({"two ranges, lower first", at, false, false, 0, 0});
    splits.push_back({"two ranges, upper first", at, true, false, 0, 0});
  }
  const unsigned threadsAndGrain[][2] = {{1, 1}, {1, kLength}, {2, 1}, {4, 3}, {8, 1}, {0, 16}};
  for (const auto& [threads, grainSize] : threadsAndGrain) {
    splits.push_back({"domain across threads", 0, false, true, threads, grainSize});
  }
  std::uint64_t seed = 4;
  for (const CataloguedKernel* k : wholeArrayKernels()) {
    for (const Split& split : splits) {
      SCOPED_TRACE(std::string(k->implementation) + ", " + split.what + ": " +
                   (split.acrossThreads ? std::to_string(split.threads) + " threads, grain " +
                                              std::to_string(split.grainSize)
                                        : "at " + std::to_string(split.at)));
      const Binding b = separateArrays(*k, kLength, 0);
      const std::vector<double> before = randomArena(arenaSize(*k, b), seed++, ordinaryValue);
      std::vector<double> arena = before;
      Kernel kernel(k->implementation);
      bindIntoArena(kernel, *k, arena, b);
      if (split.acrossThreads) {
        kernel.get().runDomain({0, kLength}, split.threads, split.grainSize);
      } else if (split.upperFirst) {
        kernel.run(split.at, kLength);
        kernel.run(0, split.at);
      } else {
        kernel.run(0, split.at);
        kernel.run(split.at, kLength);
      }
      expectPlainLoopResult(*k, before, arena, b);
    }
  }
}

// Every kernel with each array alone on a page between unreadable ones, starting right after
// the leading one or ending at the trailing one (Vec3 and matrix arrays with their last fourth
// double on it), and a scalar factor ending at the trailing one (a Vec3 factor with its fourth
// double on it): the kernel's heads, loops and remainders read nothing outside the elements.
// Counts run the vector loops, their heads and their remainders.
TEST_F(EveryKernel, ReadsNothingBeforeOrAfterItsElements) {
  for (const CataloguedKernel& k : kernelCatalogue()) {
    for (const bool atStart : {true, false}) {
      for (unsigned n : {1u, 2u, 3u, 8u, 9u, 17u}) {
        SCOPED_TRACE(std::string(k.implementation) + ", " + std::to_string(n) + " elements " +
                     (atStart ? "from the start of the page" : "up to the end of the page"));
        expectInChildProcess([&k, atStart, n] {
          GuardedStorage sourcePage, targetPage, factorPage;
          // n elements of the given doubles each, without the last fourth double.
          const auto place = [atStart, n](GuardedStorage& page, std::size_t elementDoubles) {
            const std::size_t doubles = n * elementDoubles - (elementDoubles > 1 ? 1 : 0);
            double* first = atStart ? page.begin() : page.end() - doubles;
            std::fill_n(first, doubles, 0.5);
            return first;
          };
          Kernel kernel(k.implementation);
          kernel.bindArray("source", place(sourcePage, k.stride), n);
          kernel.bindArray("target", place(targetPage, k.stride), n);
          if (k.factorIsArray()) {
            kernel.bindArray("factor", place(factorPage, k.factorStride()), n);
          } else {
            const std::size_t doubles = k.factor == FactorKind::Vec3 ? 3 : 1;
            double* factor = factorPage.end() - doubles;
            std::fill_n(factor, doubles, 0.5);
            kernel.bindScalarAt("factor", factor);
          }
          if (k.hasOffsets()) {
            setOffsets(kernel, k, 0, 0, 0);
          }
          kernel.run(0, n);
        });
      }
    }
  }
}

}  // namespace
}  // namespace zyntest
