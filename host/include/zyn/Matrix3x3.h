// A 3x3 matrix stored as three padded rows of 32 bytes: entry (r, c) is the double at byte
// 32 r + 8 c; the fourth double of each row is never read by the kernels.
#pragma once

#include <cstddef>

namespace zyn {

template <class T>
struct Matrix3x3T {
  T m[3][4];  // m[r][3] is padding
};

static_assert(sizeof(Matrix3x3T<double>) == 96);
static_assert(offsetof(Matrix3x3T<double>, m[0][0]) == 0);
static_assert(offsetof(Matrix3x3T<double>, m[1][0]) == 32);
static_assert(offsetof(Matrix3x3T<double>, m[2][2]) == 80);

}  // namespace zyn
