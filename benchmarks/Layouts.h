// The storage layouts the benchmarks run on, and the bytes each element of a layout takes in
// memory and moves through it per pass (every array read once, the target written once more).
// Vec3 and matrix elements count whole, padding included, as the memory moves them.
#pragma once

#include <cstddef>

#include "zyn/Matrix3x3.h"
#include "zyn/Vec3.h"

namespace zynbench {

using Vec3 = zyn::Vec3T<double>;
using Matrix3x3 = zyn::Matrix3x3T<double>;

struct Layout {
  const char* name;
  std::size_t storage;
  std::size_t moved;
};

// Source and target arrays of reals.
inline constexpr Layout kReals = {"reals", 2 * sizeof(double), 3 * sizeof(double)};
// Source and target arrays of Vec3, one scalar factor.
inline constexpr Layout kVec3s = {"vec3s", 2 * sizeof(Vec3), 3 * sizeof(Vec3)};
// Vec3 source and target with one real factor per element.
inline constexpr Layout kVec3sPerElement = {"vec3s_per_element", kVec3s.storage + sizeof(double),
                                            kVec3s.moved + sizeof(double)};
// Vec3 source and target with one matrix per element.
inline constexpr Layout kVec3sMatrix = {"vec3s_matrix", kVec3s.storage + sizeof(Matrix3x3),
                                        kVec3s.moved + sizeof(Matrix3x3)};

}  // namespace zynbench
