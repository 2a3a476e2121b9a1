// Storage for exact kernel checks, from the special values of SpecialValues.h: Vec3 and matrix
// arrays whose fourth doubles are NaNs, and comparisons of every bit.
#pragma once

#include <cstddef>
#include <cstdint>
#include <limits>
#include <vector>

#include "SpecialValues.h"
#include "zyn/Matrix3x3.h"
#include "zyn/Vec3.h"

namespace zyntest {

using Vec3 = zyn::Vec3T<double>;
using Matrix3x3 = zyn::Matrix3x3T<double>;

// An expected value for results that IEEE arithmetic leaves a NaN of unspecified payload.
inline constexpr double kAnyNaN = std::numeric_limits<double>::quiet_NaN();

struct XYZ {
  double x, y, z;
};

// A 3x3 matrix by its rows.
struct Rows {
  XYZ r0, r1, r2;
};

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
