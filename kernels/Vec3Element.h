// The element rule shared by the plain loops of the Vec3 kernels with a real factor.
#pragma once

#include "Elements.h"

namespace axpy {

// t.c := (s.c * f) + t.c for c in x, y, z. The three products are formed before t is written,
// so s may be t itself; the fourth double is neither read nor written.
inline void addScaled(const Vec3& s, double f, Vec3& t) {
  const double px = s.x * f;
  const double py = s.y * f;
  const double pz = s.z * f;
  t.x = px + t.x;
  t.y = py + t.y;
  t.z = pz + t.z;
}

}  // namespace axpy
