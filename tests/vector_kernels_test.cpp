// The whole-array vector kernels run through the host: "REAL3n_REAL_REAL3n" (one real factor),
// "REAL3n_REAL3_REAL3n" (the dot product with one vector factor, added to every component) and
// "REAL3n_REAL_REAL3" (one real factor per element). Results are compared bit for bit, the
// fourth double of every element included: no kernel may read or write it.
#include <cmath>
#include <limits>
#include <string>
#include <variant>
#include <vector>

#include "PluginTest.h"
#include "TestValues.h"

namespace zyntest {
namespace {

constexpr const char* kScalar = "REAL3n_REAL_REAL3n";
constexpr const char* kDot = "REAL3n_REAL3_REAL3n";
constexpr const char* kPerElement = "REAL3n_REAL_REAL3";

// The fourth double of the vector factor, a quiet NaN that would spread into any sum that it
// entered; the target's and the source's are those of paddedVec3s and quietPaddedVec3s.
constexpr double kFactorPadding = fromBits(0x7FF8'0000'0000'0FAC);

std::vector<XYZ> repeated(XYZ element, unsigned n) { return std::vector<XYZ>(n, element); }

// One real, one vector, or one real per element, as the kernel's "factor" parameter takes it.
using Factor = std::variant<double, XYZ, std::vector<double>>;

// Binds the factor as the kernel takes it, then source and target.
void bind(Kernel& kernel, Factor& factor, std::vector<Vec3>& source, std::vector<Vec3>& target) {
  if (const double* real = std::get_if<double>(&factor)) {
    kernel.setScalar("factor", *real);
  } else if (const XYZ* v = std::get_if<XYZ>(&factor)) {
    kernel.setScalar("factor", Vec3{v->x, v->y, v->z, kFactorPadding});
  } else {
    kernel.bindArray("factor", std::get<std::vector<double>>(factor));
  }
  kernel.bindArray("source", source);
  kernel.bindArray("target", target);
}

const double kNaN = std::numeric_limits<double>::quiet_NaN();
// Target and source elements outside the range; any update would change the target's bits.
constexpr XYZ kOut = {-7.25, 1e300, -0.0};
constexpr XYZ kFar = {100, 200, 300};

struct Range {
  unsigned begin, end;
};

using VectorKernels = PluginTest;

TEST_F(VectorKernels, UpdateTheTargetElementsOfTheRangeByTheirRule) {
  const double tiny = std::ldexp(1.0, -60);
  struct Case {
    const char* kernel;
    const char* what;
    Factor factor;
    std::vector<XYZ> source;
    std::vector<XYZ> target;
    Range range;
    std::vector<XYZ> expected;
  } cases[] = {
      {kScalar,
       "each component gets source times factor",
       0.5,
       {{2, 4, 6}},
       {{1, 1, 1}},
       {0, 1},
       {{2, 3, 4}}},
      {kScalar,
       "factor 0 still adds its signed zero products",
       0.0,
       {{1, -1, 1}},
       {{-0.0, -0.0, -0.0}},
       {0, 1},
       {{0.0, -0.0, 0.0}}},
      {kScalar,
       "[2, 4) of six elements",
       2.0,
       {kFar, kFar, {1, 2, 3}, {4, 5, 6}, kFar, kFar},
       {kOut, kOut, {1, 1, 1}, {2, 2, 2}, kOut, kOut},
       {2, 4},
       {kOut, kOut, {3, 5, 7}, {10, 12, 14}, kOut, kOut}},

      {kDot,
       "the dot product goes to every component",
       XYZ{1, 0, 0},
       {{2, 3, 4}},
       {{0, 0, 0}},
       {0, 1},
       {{2, 2, 2}}},
      {kDot,
       "the dot product is added to the target",
       XYZ{1, 1, 1},
       {{1, 2, 3}},
       {{10, 20, 30}},
       {0, 1},
       {{16, 26, 36}}},
      {kDot,
       "each factor component meets its own source component",
       XYZ{2, -1, 0.5},
       {{1, 1, 1}, {4, 2, -2}},
       {{0, 0, 0}, {1, 2, 3}},
       {0, 2},
       {{1.5, 1.5, 1.5}, {6, 7, 8}}},
      // Summed as x + (y + z), (x + z) + y or into the target one product at a time, this differs.
      {kDot,
       "the sum is (x + y) + z, then added to the target",
       XYZ{1, 1, 1},
       {{1, -1, tiny}},
       {{tiny, -tiny, 3 * tiny}},
       {0, 1},
       {{2 * tiny, 0.0, 4 * tiny}}},
      {kDot,
       "factor 0 still adds the dot product +0",
       XYZ{0, 0, 0},
       {{1, -1, 1}},
       {{-0.0, -0.0, -0.0}},
       {0, 1},
       {{0.0, 0.0, 0.0}}},
      {kDot,
       "[2, 4) of six elements",
       XYZ{1, 1, 1},
       {kFar, kFar, {1, 2, 3}, {4, 5, 6}, kFar, kFar},
       {kOut, kOut, {1, 1, 1}, {2, 2, 2}, kOut, kOut},
       {2, 4},
       {kOut, kOut, {7, 7, 7}, {17, 17, 17}, kOut, kOut}},

      {kPerElement,
       "element i takes factor i",
       std::vector<double>{2, 3},
       {{1, 1, 1}, {1, 2, 3}},
       {{0, 0, 0}, {0, 0, 0}},
       {0, 2},
       {{2, 2, 2}, {3, 6, 9}}},
      {kPerElement,
       "factor 0 still adds its signed zero products",
       std::vector<double>{0},
       {{1, -1, 1}},
       {{-0.0, -0.0, -0.0}},
       {0, 1},
       {{0.0, -0.0, 0.0}}},
      {kPerElement,
       "[2, 4) of six elements",
       std::vector<double>{kNaN, kNaN, 2, 3, kNaN, kNaN},
       {kFar, kFar, {1, 2, 3}, {4, 5, 6}, kFar, kFar},
       {kOut, kOut, {1, 1, 1}, {2, 2, 2}, kOut, kOut},
       {2, 4},
       {kOut, kOut, {3, 5, 7}, {14, 17, 20}, kOut, kOut}},
  };
  for (Case& c : cases) {
    SCOPED_TRACE(std::string(c.kernel) + ": " + c.what);
    Kernel kernel(c.kernel);
    std::vector<Vec3> source = quietPaddedVec3s(c.source);
    std::vector<Vec3> target = paddedVec3s(c.target);
    bind(kernel, c.factor, source, target);
    kernel.run(c.range.begin, c.range.end);
    expectVec3s(target, c.expected);
  }
}

TEST_F(VectorKernels, SourceAndTargetInOneStorageUpdateEachElementFromItsOldValues) {
  struct Case {
    const char* kernel;
    Factor factor;
    std::vector<XYZ> elements;
    std::vector<XYZ> expected;
  } cases[] = {
      {kScalar, 3.0, {{1, 2, 3}, {-1, 0.5, 4}}, {{4, 8, 12}, {-4, 2, 16}}},
      // d comes from the old x, y and z, also for the components written after x.
      {kDot, XYZ{1, 1, 1}, {{1, 2, 3}, {0.5, 0.25, -1}}, {{7, 8, 9}, {0.25, 0, -1.25}}},
      {kPerElement,
       std::vector<double>{3, -2},
       {{1, 2, 3}, {-1, 0.5, 4}},
       {{4, 8, 12}, {1, -0.5, -4}}},
  };
  for (Case& c : cases) {
    SCOPED_TRACE(c.kernel);
    Kernel kernel(c.kernel);
    std::vector<Vec3> storage = paddedVec3s(c.elements);
    bind(kernel, c.factor, storage, storage);
    kernel.run(0, static_cast<unsigned>(storage.size()));
    expectVec3s(storage, c.expected);
  }
}

TEST_F(VectorKernels, AScalarFactorInsideTheTargetChangesForTheElementsAfterItsUpdate) {
  struct Case {
    const char* kernel;
    std::vector<XYZ> source;
    std::vector<XYZ> target;
    std::vector<XYZ> expected;
  } cases[] = {
      // The factor is target[1].x: 2 up to element 1, whose update makes it 4.
      {kScalar,
       repeated({1, 2, 3}, 4),
       {{0, 0, 0}, {2, 0, 0}, {0, 0, 0}, {0, 0, 0}},
       {{2, 4, 6}, {4, 4, 6}, {4, 8, 12}, {4, 8, 12}}},
      // The factor is target[1]: (1, 2, 3) up to element 1, whose update makes it (7, 8, 9).
      {kDot,
       repeated({1, 1, 1}, 4),
       {{0, 0, 0}, {1, 2, 3}, {0, 0, 0}, {0, 0, 0}},
       {{6, 6, 6}, {7, 8, 9}, {24, 24, 24}, {24, 24, 24}}},
  };
  for (Case& c : cases) {
    SCOPED_TRACE(c.kernel);
    Kernel kernel(c.kernel);
    std::vector<Vec3> source = quietPaddedVec3s(c.source);
    std::vector<Vec3> target = paddedVec3s(c.target);
    kernel.bindArray("source", source);
    kernel.bindArray("target", target);
    kernel.bindScalarAt("factor", &target[1]);
    kernel.run(0, 4);
    expectVec3s(target, c.expected);
  }
}

}  // namespace
}  // namespace zyntest
