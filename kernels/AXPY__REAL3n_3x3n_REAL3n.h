// target[i] := target[i] + M s with M = factor[i], s = source[i]: row r of M times the
// column vector s, ((M[r][0] s.x) + (M[r][1] s.y)) + (M[r][2] s.z), added to component r.
// The host keeps begin <= end <= the length of all three arrays.
#pragma once

#include "Elements.h"
#include "KernelFrame.h"
#include "Overlap.h"
#include "simd/Variants.h"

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
  // Row m of a matrix times the column s, both read as plain doubles.
  static double row(const double* m, const double* s) {
    return ((m[0] * s[0]) + (m[1] * s[1])) + (m[2] * s[2]);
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
    if (const simd::MatrixVec3sLoop fast = simd::chosen.matrixVec3s.loop;
        fast != nullptr &&
        readsUntouchedByWrites(spanOf(source + begin, count), spanOf(factor + begin, count),
                               spanOf(target + begin, count))) {
      fast(factor + begin, source + begin, target + begin, count);
      return;
    }
    // Matrices overlap the target here. Every entry is read and written through a pointer to
    // double, so that the compiler keeps all twelve reads of an element before its first write:
    // through the element types it may take a Matrix3x3 and a Vec3 for separate storage.
    for (unsigned i = begin; i < end; ++i) {
      const double* m = &factor[i].m[0][0];
      const double* from = &source[i].x;
      const double s[3] = {from[0], from[1], from[2]};
      const double r0 = row(m, s);
      const double r1 = row(m + 4, s);
      const double r2 = row(m + 8, s);
      double* t = &target[i].x;
      t[0] = t[0] + r0;
      t[1] = t[1] + r1;
      t[2] = t[2] + r2;
    }
  }

  // Declaration order decides the release order: source, factor, target.
  ArraySlot<Vec3> m_target;
  ArraySlot<Matrix3x3> m_factor;
  ArraySlot<Vec3> m_source;
};

}  // namespace
}  // namespace axpy
