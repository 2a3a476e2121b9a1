// Values and storage for exact kernel checks: doubles given by their bits, a sentinel that no
// update may touch, Vec3 and matrix arrays whose fourth doubles are NaNs, and comparisons of
// every bit.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <vector>

#include "zyn/Matrix3x3.h"
#include "zyn/Vec3.h"

namespace zyntest {

using Vec3 = zyn::Vec3T<double>;
using Matrix3x3 = zyn::Matrix3x3T<double>;

// The double with these bits; the inverse of bitsOf.
constexpr double fromBits(std::uint64_t bits) { return std::bit_cast<double>(bits); }

// A signalling NaN with a payload of its own, for elements that no update may touch: arithmetic
// on it gives a quiet NaN, so a target element keeps these bits only if it was not updated, and
// an update that reads one from a source or factor gives a NaN.
inline constexpr double kSentinel = fromBits(0x7FF4'5E47'1E1B'17A5);

// An expected value for results that IEEE arithmetic leaves a NaN of unspecified payload.
inline constexpr double kAnyNaN = std::numeric_limits<double>::quiet_NaN();

// s * f = 1 - 2^-54 exactly. Rounded on its own the product is 1 and adding -1 gives 0; a fused
// multiply-add gives -2^-54.
inline constexpr double kFmaProbeSource = 1 + 0x1p-27;
inline constexpr double kFmaProbeFactor = 1 - 0x1p-27;

struct XYZ {
  double x, y, z;
};

// A 3x3 matrix by its rows.
struct Rows {
  XYZ r0, r1, r2;
};

// A signalling NaN with payload i + 1, for the fourth double of Vec3 element i: arithmetic on it
// would quieten it, and a copy from another element would change its payload.
constexpr double elementPadding(std::size_t i) { return fromBits(0x7FF0'0000'00BA'D000 + i + 1); }

// Quiet NaNs for the fourth doubles of storage that is only read: they would spread into any sum
// that they entered.
inline constexpr double kSourcePadding = fromBits(0x7FF8'0000'0000'05CE);
inline constexpr double kRowPadding = fromBits(0x7FF8'0000'0000'0B0B);

// Vec3 storage with elementPadding(i) in the fourth double of element i, as expectVec3s checks.
std::vector<Vec3> paddedVec3s(const std::vector<XYZ>& elements);
// Vec3 storage with kSourcePadding in every fourth double.
std::vector<Vec3> quietPaddedVec3s(const std::vector<XYZ>& elements);
// Matrix storage with kRowPadding in the fourth double of every row.
std::vector<Matrix3x3> paddedMatrices(const std::vector<Rows>& matrices);

// x, y and z of each element have the bits of expected; each fourth double holds
// elementPadding(i).
void expectVec3s(const std::vector<Vec3>& actual, const std::vector<XYZ>& expected);

// Each double has the bits of the one at its index in expected.
void expectBits(const std::vector<double>& actual, const std::vector<double>& expected);
// As expectBits, except that an expected kAnyNaN takes any NaN.
void expectBitsOrAnyNaN(const std::vector<double>& actual, const std::vector<double>& expected);

}  // namespace zyntest
