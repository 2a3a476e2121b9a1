// Checks of an optimised loop against the oracle's plain model of the loop it stands in for,
// for any loop of the tables, native or emulated: arrays padded off 64-byte boundaries with
// storage around them, filled with rounding-sensitive and special values, the fourth doubles of
// Vec3 elements and matrix rows signalling NaNs; bits compared over all the storage, so that a
// write outside the target or to a fourth double shows.
#pragma once

#include <cstddef>
#include <functional>
#include <random>
#include <string>
#include <variant>
#include <vector>

#include "simd/Variants.h"

namespace zyntest {

namespace simd = axpy::simd;

// Any loop of the tables.
using LoopFunction = std::variant<simd::RealsLoop, simd::Vec3sLoop, simd::Vec3sPerElementLoop,
                                  simd::Vec3sDotLoop, simd::MatrixVec3sLoop>;

// The name of the table a loop belongs to: "Reals", "Vec3s", "PerElement", "Dot", "Matrix".
const char* tableName(const LoopFunction& loop);

// Doubles that test rounding and special cases: mostly ordinary values, with the oracle's
// special numbers among them. The only NaNs that arithmetic on them makes are the default NaN,
// whatever the operand order.
class Values {
 public:
  explicit Values(unsigned seed) : m_random(seed) {}
  double next();
  void fill(double* first, std::size_t count);

 private:
  std::mt19937_64 m_random;
};

// One array of a call, in doubles: where it starts, its length, whether each fourth double is
// padding that no loop may touch, and whether the loop may write it.
struct Region {
  const double* first;
  std::size_t doubles;
  bool padded;
  bool writable;
};

// A loop's arrays, as doubles: the source, the factor (a scalar, a Vec3, or one factor or
// matrix per element) and the target, n elements each.
struct Arrays {
  double* source;
  double* factor;
  double* target;
  std::size_t n;

  // The regions a correct loop may touch.
  std::vector<Region> regions(const LoopFunction& loop) const;
};

// Calls loop on arrays.
void runLoop(const LoopFunction& loop, const Arrays& arrays);

// Sizes and starts shifted off the 64-byte boundary, in doubles.
struct Case {
  std::size_t n;
  std::size_t shift;
};
std::string caseName(const Case& c);

// Runs loop and the plain model on the same values for case c, with source and target in
// separate storage, in the same storage, and (for the dot loop) the factor read from the
// source's storage, and expects the same bits over all the storage. After each run of loop,
// afterRun(arrays) may check what the loop touched.
void expectMatchesThePlainLoop(const LoopFunction& loop, const Case& c, Values& values,
                               const std::function<void(const Arrays&)>& afterRun = {});

// Runs loop over a few elements whose fused multiply-add would round differently from the
// separate product and sum, and expects the plain model's bits.
void expectNoFusedMultiplyAdd(const LoopFunction& loop);

// Runs loop over elements whose sums are all -0 (sources and targets -0, the same storage,
// factors positive) and expects -0 everywhere: a loop that pads its horizontal sums with +0, or
// starts them from +0, turns them into +0.
void expectZeroSumsKeepTheirSign(const LoopFunction& loop);

}  // namespace zyntest
