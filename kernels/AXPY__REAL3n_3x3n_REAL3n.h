// target[i] := target[i] + M s with M = factor[i], s = source[i]: row r of M times the
// column vector s, ((M[r][0] s.x) + (M[r][1] s.y)) + (M[r][2] s.z), added to component r.
// The host keeps begin <= end <= the length of all three arrays.
#pragma once

#include "FastMatrix.h"
#include "KernelFrame.h"
#include "Overlap.h"
#include "zyn/Matrix3x3.h"
#include "zyn/Vec3.h"

namespace axpy {
namespace {

class AXPY__REAL3n_3x3n_REAL3n : public zyn::CpuKernel {
 public:
  explicit AXPY__REAL3n_3x3n_REAL3n(zyn::Component*)
      : CpuKernel(kernelName(), rangeCallback(this, &AXPY__REAL3n_3x3n_REAL3n::computeRange)) {
    addArray(*this, m_target, "target", zyn::vec3Format, zyn::kReadWrite, "@target");
    addArray(*this, m_factor, "factor", zyn::matrix3x3Format, zyn::kRead, "@factor");
    addArray(*this, m_source, "source", zyn::vec3Format, zyn::kRead, "@source");
  }
  ~AXPY__REAL3n_3x3n_REAL3n() override = default;

 private:
  using Vec3 = zyn::Vec3T<double>;
  using Matrix3x3 = zyn::Matrix3x3T<double>;

  static double row(const double (&m)[4], const Vec3& s) {
    return ((m[0] * s.x) + (m[1] * s.y)) + (m[2] * s.z);
  }

  void computeRange(Range range) {
    const unsigned begin = range.begin();
    const unsigned end = range.end();
    if (begin == end) {
      return;
    }
    const Vec3* source = static_cast<const Vec3*>(m_source->getData());
    const Matrix3x3* factor = static_cast<const Matrix3x3*>(m_factor->getData());
    Vec3* target = static_cast<Vec3*>(m_target->getData());
    const unsigned count = range.size();
    // Vectorised where writes cannot reach later reads: the matrices outside the target, source
    // and target the same elements or apart.
    if (readsUntouchedByWrites(spanOf(source + begin, count, sizeof(Vec3)),
                               spanOf(factor + begin, count, sizeof(Matrix3x3)),
                               spanOf(target + begin, count, sizeof(Vec3)))) {
      axpyMatrixVec3s(factor + begin, source + begin, target + begin, count);
      return;
    }
    for (unsigned i = begin; i < end; ++i) {
      // All three row sums before the first write: source and target may share storage.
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
  zyn::CountedRef<zyn::ArrayParameter> m_target;
  zyn::CountedRef<zyn::ArrayParameter> m_factor;
  zyn::CountedRef<zyn::ArrayParameter> m_source;
};

}  // namespace
}  // namespace axpy
