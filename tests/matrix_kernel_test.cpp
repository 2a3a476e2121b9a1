// The matrix kernel "REAL3n_3x3n_REAL3n", target[i] := target[i] + factor[i] source[i], run
// through the host. Results are compared bit for bit; the fourth double of each matrix row is
// a NaN that must not enter any sum, and the fourth double of each target element must keep
// its bits.
#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "PluginTest.h"
#include "TestValues.h"
#include "zyn/Formats.h"
#include "zynhost/Binding.h"

namespace zyntest {
namespace {

const double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr Rows kIdentity = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
constexpr Rows k123 = {{1, 2, 3}, {4, 5, 6}, {7, 8, 9}};
// Row r picks source component r + 1 (mod 3).
constexpr Rows kRotation = {{0, 1, 0}, {0, 0, 1}, {1, 0, 0}};
const Rows kNaNs = {{kNaN, kNaN, kNaN}, {kNaN, kNaN, kNaN}, {kNaN, kNaN, kNaN}};
// Target and source elements outside the range; any update would change the target's bits.
constexpr XYZ kOut = {-7.25, 1e300, -0.0};
constexpr XYZ kFar = {100, 200, 300};

struct Range {
  unsigned begin, end;
};

class MatrixKernel : public PluginTest {
 protected:
  MatrixKernel() : kernel("REAL3n_3x3n_REAL3n") {}

  void bind(std::vector<Matrix3x3>& factor, std::vector<Vec3>& source, std::vector<Vec3>& target) {
    kernel.bindArray("factor", factor);
    kernel.bindArray("source", source);
    kernel.bindArray("target", target);
  }

  Kernel kernel;
};

TEST_F(MatrixKernel, AddsEachMatrixTimesItsSourceColumnVector) {
  const double tiny = std::ldexp(1.0, -60);
  struct Case {
    const char* what;
    std::vector<Rows> factor;
    std::vector<XYZ> source;
    std::vector<XYZ> target;
    Range range;
    std::vector<XYZ> expected;
  } cases[] = {
      {"the identity adds the source",
       {kIdentity},
       {{1.5, -2, 3}},
       {{10, 20, 30}},
       {0, 1},
       {{11.5, 18, 33}}},
      {"M s gives the first column, not the first row",
       {k123},
       {{1, 0, 0}},
       {{0, 0, 0}},
       {0, 1},
       {{1, 4, 7}}},
      {"every row times the source", {k123}, {{1, 2, 3}}, {{1, 1, 1}}, {0, 1}, {{15, 33, 51}}},
      // Summed as c0 + (c1 + c2), (c0 + c2) + c1 or into the target one product at a time, this
      // differs.
      {"each row sum is (c0 + c1) + c2, then added to the target",
       {{{1, 1, 1}, {2, 2, 1}, {1, 1, 4}}},
       {{1, -1, tiny}},
       {{tiny, tiny, 4 * tiny}},
       {0, 1},
       {{2 * tiny, 2 * tiny, 8 * tiny}}},
      {"the zero matrix still adds its row sums +0",
       {{{0, 0, 0}, {0, 0, 0}, {0, 0, 0}}},
       {{1, -1, 1}},
       {{-0.0, -0.0, -0.0}},
       {0, 1},
       {{0.0, 0.0, 0.0}}},
      {"[2, 4) of six elements, each with its own matrix",
       {kNaNs, kNaNs, k123, kRotation, kNaNs, kNaNs},
       {kFar, kFar, {1, 0, 0}, {4, 5, 6}, kFar, kFar},
       {kOut, kOut, {1, 1, 1}, {2, 2, 2}, kOut, kOut},
       {2, 4},
       {kOut, kOut, {2, 5, 8}, {7, 8, 6}, kOut, kOut}},
  };
  for (Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<Matrix3x3> factor = paddedMatrices(c.factor);
    std::vector<Vec3> source = quietPaddedVec3s(c.source);
    std::vector<Vec3> target = paddedVec3s(c.target);
    bind(factor, source, target);
    kernel.run(c.range.begin, c.range.end);
    expectVec3s(target, c.expected);
  }
}

TEST_F(MatrixKernel, SourceAndTargetInOneStorageFormAllRowSumsFromTheOldElement) {
  std::vector<Matrix3x3> factor = paddedMatrices({kRotation, k123});
  std::vector<Vec3> storage = paddedVec3s({{1, 2, 3}, {1, 1, 1}});
  bind(factor, storage, storage);
  kernel.run(0, 2);
  expectVec3s(storage, {{3, 5, 4}, {7, 16, 25}});
}

TEST_F(MatrixKernel, RunsOnStorageBoundThroughItsDefaultPaths) {
  std::vector<Matrix3x3> factor = paddedMatrices({k123, kRotation});
  std::vector<Vec3> source = quietPaddedVec3s({{1, 0, 0}, {4, 5, 6}});
  std::vector<Vec3> target = paddedVec3s({{1, 1, 1}, {2, 2, 2}});
  const std::vector<Vec3> sourceBefore = source;
  zynhost::bindThroughDefaultPaths(kernel.get(),
                                   {{"target", {target.data(), 2, zyn::vec3Format()}},
                                    {"factor", {factor.data(), 2, zyn::matrix3x3Format()}},
                                    {"source", {source.data(), 2, zyn::vec3Format()}}});
  kernel.run(0, 2);
  expectVec3s(target, {{2, 5, 8}, {7, 8, 6}});
  for (std::size_t i = 0; i < source.size(); ++i) {
    EXPECT_EQ(std::memcmp(&source[i], &sourceBefore[i], sizeof(Vec3)), 0)
        << "source element " << i << " changed";
  }
}

}  // namespace
}  // namespace zyntest
