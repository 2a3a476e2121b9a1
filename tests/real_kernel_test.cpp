// The kernel "REALn__REAL_REALn", target[i] := source[i] * factor + target[i], run through the
// host: exact results (signed zeros, NaN), aliasing storage, and the order of its host calls.
// What it shares with the other kernels is tested over all of them in every_kernel_test.cpp.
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

// The factor's value first, then the target's storage, then the source's.
TEST_F(RealKernel, FetchesTheFactorThenTheTargetThenTheSource) {
  std::vector<double> source(50, 1.0);
  std::vector<double> target(50, 0.0);
  bind(source, target, 2.0);
  for (unsigned end : {1u, 50u}) {
    SCOPED_TRACE(end);
    CallRecorder recorder;
    kernel.run(0, end);
    EXPECT_EQ(recorder.calls(),
              (std::vector<std::string>{"getValue factor", "getData target", "getData source"}));
  }
}

}  // namespace
}  // namespace zyntest
