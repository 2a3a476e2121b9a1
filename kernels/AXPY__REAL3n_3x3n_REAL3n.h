// target[i] := target[i] + M s with M = factor[i], s = source[i]: row r of M times the
// column vector s, ((M[r][0] s.x) + (M[r][1] s.y)) + (M[r][2] s.z), added to component r.
// The host keeps begin <= end <= the length of all three arrays.
#pragma once

#include "Elements.h"
#include "KernelFrame.h"
#include "Overlap.h"
#include "simd/Widest.h"

namespace axpy {
namespace {

class AXPY__REAL3n_3x3n_REAL3n : public zyn::CpuKernel {
 public:
  explicit AXPY__REAL3n_3x3n_REAL3n(zyn::Component*)
      : CpuKernel(kernelName(), rangeCallback(this, &AXPY__REAL3n_3x3n_REAL3n::computeRange)) {
    createParameter(*this, m_target, "target", zyn::kReadWrite, "@target");
    createParameter(*this, m_factor, "factor", zyn::kRead, "@factor");
    createParameter(*this, m_source, "source", zyn::kRead, "@source");
  }

 private:
  static double row(const double (&m)[4], const Vec3& s) {
    return ((m[0] * s.x) + (m[1] * s.y)) + (m[2] * s.z);
  }

  void computeRange(Range range) {
    const unsigned begin = range.begin();
    const unsigned end = range.end();
    if (begin == end) {
      return;
    }
    const Vec3* source = m_source.data();
    const Matrix3x3* factor = m_factor.data();
    Vec3* target = m_target.data();
    const unsigned count = range.size();
    if (readsUntouchedByWrites(spanOf(source + begin, count), spanOf(factor + begin, count),
                               spanOf(target + begin, count))) {
      simd::widestMatrixVec3sLoop()(factor + begin, source + begin, target + begin, count);
      return;
    }
    for (unsigned i = begin; i < end; ++i) {
      const Vec3 s = {source[i].x, source[i].y, source[i].z, 0.0};
      const double r0 = row(factor[i].m[0], s);
      const double r1 = row(factor[i].m[1], s);
      const double r2 = row(factor[i].m[2], s);
      target[i].x = target[i].x + r0;
      target[i].y = target[i].y + r1;
      target[i].z = target[i].z + r2;
    }
  }

  // Declaration order decides the release order: source, factor, target.
  ArraySlot<Vec3> m_target;
  ArraySlot<Matrix3x3> m_factor;
  ArraySlot<Vec3> m_source;
};

}  // namespace
}  // namespace axpy
