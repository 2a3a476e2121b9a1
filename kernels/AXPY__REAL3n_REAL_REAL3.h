// target[i].c := source[i].c * factor[i] + target[i].c for c in x, y, z: one real factor per
// element. The host keeps begin <= end <= the length of all three arrays.
#pragma once

#include "Elements.h"
#include "KernelFrame.h"
#include "Overlap.h"
#include "Vec3Element.h"
#include "simd/Variants.h"

namespace axpy {
namespace {

class AXPY__REAL3n_REAL_REAL3 : public zyn::CpuKernel {
 public:
  explicit AXPY__REAL3n_REAL_REAL3(zyn::Component*)
      : CpuKernel(kernelName(), rangeCallback(this, &AXPY__REAL3n_REAL_REAL3::computeRange)) {
    createParameter(*this, m_factor, "factor", zyn::kRead);
    createParameter(*this, m_source, "source", zyn::kRead);
    createParameter(*this, m_target, "target", zyn::kReadWrite);
  }

 private:
  void computeRange(Range range) {
    const unsigned begin = range.begin();
    const unsigned end = range.end();
    if (begin == end) {
      return;
    }
    const Real* factor = m_factor.data();
    const Vec3* source = m_source.data();
    Vec3* target = m_target.data();
    const unsigned count = range.size();
    if (const simd::Vec3sPerElementLoop fast = simd::chosen.vec3sPerElement.loop;
        fast != nullptr &&
        readsUntouchedByWrites(spanOf(source + begin, count), spanOf(factor + begin, count),
                               spanOf(target + begin, count))) {
      fast(factor + begin, source + begin, target + begin, count);
      return;
    }
    for (unsigned i = begin; i < end; ++i) {
      addScaled(source[i], factor[i], target[i]);
    }
  }

  // Declaration order decides the release order: target, source, factor.
  ArraySlot<Real> m_factor;
  ArraySlot<Vec3> m_source;
  ArraySlot<Vec3> m_target;
};

}  // namespace
}  // namespace axpy
