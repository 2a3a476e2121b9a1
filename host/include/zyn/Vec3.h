// A three-component vector padded to four doubles: x, y, z at bytes 0, 8, 16 and a fourth
// double at byte 24 that no kernel reads or writes (another owner may use it).
#pragma once

#include <cstddef>

namespace zyn {

template <class T>
struct Vec3T {
  T x;
  T y;
  T z;
  T w;  // padding; kernels never touch it
};

static_assert(sizeof(Vec3T<double>) == 32);
static_assert(offsetof(Vec3T<double>, x) == 0);
static_assert(offsetof(Vec3T<double>, y) == 8);
static_assert(offsetof(Vec3T<double>, z) == 16);
static_assert(offsetof(Vec3T<double>, w) == 24);

}  // namespace zyn
