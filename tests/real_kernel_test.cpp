// The kernel "REALn__REAL_REALn", target[i] := source[i] * factor + target[i], run through the
// host: exact results (signed zeros, NaN, no fused multiply-add), aliasing storage, empty and
// reversed ranges, and ranges split by hand or across threads.
#include <algorithm>
#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "PluginTest.h"
#include "TestValues.h"

namespace zyntest {
namespace {

constexpr double kInf = std::numeric_limits<double>::infinity();

class RealKernel : public PluginTest {
 protected:
  RealKernel() : kernel("REALn__REAL_REALn") {}

  void bind(std::vector<double>& source, std::vector<double>& target, double factor) {
    kernel.bindArray("source", source);
    kernel.bindArray("target", target);
    kernel.setScalar("factor", factor);
  }

  Kernel kernel;
};

TEST_F(RealKernel, UpdatesTheTargetElementsOfTheRange) {
  const double S = kSentinel;
  struct Case {
    const char* what;
    double factor;
    std::vector<double> source;
    std::vector<double> target;
    unsigned begin, end;
    std::vector<double> expected;
  } cases[] = {
      {"exact products and sums", 2.5, {1, 2, 3, 4}, {10, 20, 30, 40}, 0, 4, {12.5, 25, 37.5, 50}},
      {"factor 0 turns infinite and NaN sources into NaN",
       0.0,
       {kInf, -kInf, kAnyNaN, 7},
       {1, 2, 3, 5},
       0,
       4,
       {kAnyNaN, kAnyNaN, kAnyNaN, 5}},
      {"factor 0: -0 target plus +0 product is +0, plus -0 product stays -0",
       0.0,
       {1.5, -2, -2},
       {-0.0, -0.0, +0.0},
       0,
       3,
       {+0.0, -0.0, +0.0}},
      {"one element in the middle", 2, {S, S, 3, S, S}, {S, S, 1, S, S}, 2, 3, {S, S, 7, S, S}},
      {"one element at the start", 2, {3, S, S}, {1, S, S}, 0, 1, {7, S, S}},
      {"one element at the end", 2, {S, S, 3}, {S, S, 1}, 2, 3, {S, S, 7}},
      {"a range inside a longer array",
       -1,
       {S, S, S, 1, 2, 4, S, S},
       {S, S, S, 8, 8, 8, S, S},
       3,
       6,
       {S, S, S, 7, 6, 4, S, S}},
      // Rounded separately the product is 1 and the sum 0; fused the sum is -2^-54.
      {"no fused multiply-add", kFmaProbeFactor, std::vector<double>(37, kFmaProbeSource),
       std::vector<double>(37, -1), 0, 37, std::vector<double>(37, 0.0)},
  };
  for (Case& c : cases) {
    SCOPED_TRACE(c.what);
    bind(c.source, c.target, c.factor);
    kernel.run(c.begin, c.end);
    expectBitsOrAnyNaN(c.target, c.expected);
  }
}

TEST_F(RealKernel, SourceAndTargetInOneStorageAddTheRoundedProduct) {
  const double e30 = std::ldexp(1.0, -30);
  const double factor = -(1 - e30);
  // (1 + 2^-30) * factor = -(1 - 2^-60) rounds to -1; fused the sum would be 2^-30 + 2^-60.
  std::vector<double> x = {1 + e30, 2, -3, 0.5};
  kernel.bindArray("source", x);
  kernel.bindArray("target", x);
  kernel.setScalar("factor", factor);
  kernel.run(0, 4);
  expectBits(x, {e30, 2 * e30, -3 * e30, e30 / 2});
}

TEST_F(RealKernel, AFactorInsideTheTargetChangesForTheElementsAfterItsUpdate) {
  std::vector<double> source = {10, 10, 10, 10, 10};
  std::vector<double> target = {1, 2, 3, 4, 5};
  kernel.bindArray("source", source);
  kernel.bindArray("target", target);
  kernel.bindScalarAt("factor", &target[1]);
  kernel.run(0, 5);
  // The factor is 2 up to element 1, whose update makes it 22.
  expectBits(target, {21, 22, 223, 224, 225});
}

TEST_F(RealKernel, AnEmptyRangeFetchesOnlyTheFactor) {
  const double S = kSentinel;
  std::vector<double> source(6, 1.0);
  std::vector<double> target(6, S);
  bind(source, target, 2.0);
  for (unsigned at : {0u, 3u, 6u}) {
    SCOPED_TRACE(at);
    CallRecorder recorder;
    kernel.run(at, at);
    EXPECT_EQ(recorder.calls(), std::vector<std::string>{"getValue factor"});
    expectBits(target, std::vector<double>(6, S));
  }
}

TEST_F(RealKernel, ARangeFetchesEachStorageOnceWhateverItsLength) {
  std::vector<double> source(50, 1.0);
  std::vector<double> target(50, 0.0);
  bind(source, target, 2.0);
  CallRecorder recorder;
  kernel.run(0, 50);
  std::vector<std::string> calls = recorder.calls();
  std::sort(calls.begin(), calls.end());
  EXPECT_EQ(calls,
            (std::vector<std::string>{"getData source", "getData target", "getValue factor"}));
}

TEST_F(RealKernel, AReversedRangeUpdatesNothing) {
  const double S = kSentinel;
  std::vector<double> source(6, 1.0);
  std::vector<double> target(6, S);
  bind(source, target, 2.0);
  struct Case {
    unsigned begin, end;
  } cases[] = {{1, 0}, {5, 2}, {6, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.begin) + ".." + std::to_string(c.end));
    kernel.run(c.begin, c.end);
    expectBits(target, std::vector<double>(6, S));
  }
}

// Values whose products and sums round, so that any change of order or fusion would show.
struct Arrays {
  std::vector<double> source;
  std::vector<double> target;
};

Arrays roundingArrays(unsigned n) {
  Arrays arrays;
  for (unsigned i = 0; i < n; ++i) {
    arrays.source.push_back(1.0 / (i + 3) - 0.1 * i);
    arrays.target.push_back(std::sqrt(i + 2.0) * (i % 2 == 0 ? 1 : -1));
  }
  return arrays;
}

constexpr double kFactor = 1.1;
constexpr unsigned kLength = 67;

// The plain loop, rounding each product and each sum on its own.
std::vector<double> reference(const Arrays& arrays) {
  std::vector<double> result = arrays.target;
  for (std::size_t i = 0; i < result.size(); ++i) {
    const double product = arrays.source[i] * kFactor;
    result[i] = product + result[i];
  }
  return result;
}

TEST_F(RealKernel, OneRunOverTheWholeArrayMatchesThePlainLoop) {
  Arrays arrays = roundingArrays(kLength);
  const std::vector<double> expected = reference(arrays);
  bind(arrays.source, arrays.target, kFactor);
  kernel.run(0, kLength);
  expectBits(arrays.target, expected);
}

TEST_F(RealKernel, SplitRangesInEitherOrderMatchOneRun) {
  const std::vector<double> expected = reference(roundingArrays(kLength));
  for (unsigned k : {0u, 1u, 31u, 66u, 67u}) {
    for (bool upperFirst : {false, true}) {
      SCOPED_TRACE("split at " + std::to_string(k) + (upperFirst ? ", upper part first" : ""));
      Arrays arrays = roundingArrays(kLength);
      bind(arrays.source, arrays.target, kFactor);
      if (upperFirst) {
        kernel.run(k, kLength);
        kernel.run(0, k);
      } else {
        kernel.run(0, k);
        kernel.run(k, kLength);
      }
      expectBits(arrays.target, expected);
    }
  }
}

TEST_F(RealKernel, ADomainRunAcrossThreadsMatchesOneRun) {
  const std::vector<double> expected = reference(roundingArrays(kLength));
  struct Case {
    unsigned threads, grainSize;
  } cases[] = {{1, 1}, {2, 1}, {4, 3}, {8, 1}, {0, 16}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.threads) + " threads, grain " + std::to_string(c.grainSize));
    Arrays arrays = roundingArrays(kLength);
    bind(arrays.source, arrays.target, kFactor);
    kernel.get().runDomain({0, kLength}, c.threads, c.grainSize);
    expectBits(arrays.target, expected);
  }
}

}  // namespace
}  // namespace zyntest
