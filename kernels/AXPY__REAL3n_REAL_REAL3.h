// target[i].c := source[i].c * factor[i] + target[i].c for c in x, y, z: one real factor per
// element. The host keeps begin <= end <= the length of all three arrays.
#pragma once

#include "FastVec3s.h"
#include "KernelFrame.h"
#include "Overlap.h"
#include "Vec3Element.h"
#include "zyn/Vec3.h"

namespace axpy {
namespace {

class AXPY__REAL3n_REAL_REAL3 : public zyn::CpuKernel {
 public:
  explicit AXPY__REAL3n_REAL_REAL3(zyn::Component*)
      : CpuKernel(kernelName(), rangeCallback(this, &AXPY__REAL3n_REAL_REAL3::computeRange)) {
    addArray(*this, m_factor, "factor", zyn::realFormat, zyn::kRead);
    addArray(*this, m_source, "source", zyn::vec3Format, zyn::kRead);
    addArray(*this, m_target, "target", zyn::vec3Format, zyn::kReadWrite);
  }
  ~AXPY__REAL3n_REAL_REAL3() override = default;

 private:
  using Vec3 = zyn::Vec3T<double>;

  void computeRange(Range range) {
    const unsigned begin = range.begin();
    const unsigned end = range.end();
    if (begin == end) {
      return;
    }
    const double* factor = static_cast<const double*>(m_factor->getData());
    const Vec3* source = static_cast<const Vec3*>(m_source->getData());
    Vec3* target = static_cast<Vec3*>(m_target->getData());
    const unsigned count = range.size();
    // Vectorised where writes cannot reach later reads: the factors outside the target, source
    // and target the same elements or apart.
    if (readsUntouchedByWrites(spanOf(source + begin, count, sizeof(Vec3)),
                               spanOf(factor + begin, count, sizeof(double)),
                               spanOf(target + begin, count, sizeof(Vec3)))) {
      axpyVec3sPerElement(factor + begin, source + begin, target + begin, count);
      return;
    }
    // Each element's factor and source are read before its writes: the arrays may share storage.
    for (unsigned i = begin; i < end; ++i) {
      addScaled(source[i], factor[i], target[i]);
    }
  }

  // Declaration order decides the release order: target, source, factor.
  zyn::CountedRef<zyn::ArrayParameter> m_factor;
  zyn::CountedRef<zyn::ArrayParameter> m_source;
  zyn::CountedRef<zyn::ArrayParameter> m_target;
};

}  // namespace
}  // namespace axpy
