// d := ((s.x * F.x) + (s.y * F.y)) + (s.z * F.z) with s = source[i], then target[i].c :=
// target[i].c + d for c in x, y, z: the dot product with one vector factor F is added to all
// three components. The host keeps begin <= end <= the length of both arrays.
#pragma once

#include "FastVec3s.h"
#include "KernelFrame.h"
#include "Overlap.h"
#include "zyn/Vec3.h"

namespace axpy {
namespace {

class AXPY__REAL3n_REAL3_REAL3n : public zyn::CpuKernel {
 public:
  explicit AXPY__REAL3n_REAL3_REAL3n(zyn::Component*)
      : CpuKernel(kernelName(), rangeCallback(this, &AXPY__REAL3n_REAL3_REAL3n::computeRange)) {
    addScalar(*this, m_factor, "factor", zyn::vec3Format, zyn::kRead);
    addArray(*this, m_source, "source", zyn::vec3Format, zyn::kRead);
    addArray(*this, m_target, "target", zyn::vec3Format, zyn::kReadWrite);
  }
  ~AXPY__REAL3n_REAL3_REAL3n() override = default;

 private:
  using Vec3 = zyn::Vec3T<double>;

  void computeRange(Range range) {
    const Vec3* factor = static_cast<const Vec3*>(m_factor->getValue());
    const unsigned begin = range.begin();
    const unsigned end = range.end();
    if (begin == end) {
      return;
    }
    Vec3* target = static_cast<Vec3*>(m_target->getData());
    const Vec3* source = static_cast<const Vec3*>(m_source->getData());
    const unsigned count = range.size();
    // Vectorised where writes cannot reach later reads: the factor's x, y, z outside the target,
    // source and target the same elements or apart.
    if (readsUntouchedByWrites(spanOf(source + begin, count, sizeof(Vec3)),
                               spanOf(factor, 1, 3 * sizeof(double)),
                               spanOf(target + begin, count, sizeof(Vec3)))) {
      axpyVec3sDot(source + begin, *factor, target + begin, count);
      return;
    }
    for (unsigned i = begin; i < end; ++i) {
      // The factor is read afresh per element, all before the first write.
      const Vec3& s = source[i];
      const double d = ((s.x * factor->x) + (s.y * factor->y)) + (s.z * factor->z);
      target[i].x = target[i].x + d;
      target[i].y = target[i].y + d;
      target[i].z = target[i].z + d;
    }
  }

  // Declaration order decides the release order: factor, target, source.
  zyn::CountedRef<zyn::ArrayParameter> m_source;
  zyn::CountedRef<zyn::ArrayParameter> m_target;
  zyn::CountedRef<zyn::ScalarParameter> m_factor;
};

}  // namespace
}  // namespace axpy
