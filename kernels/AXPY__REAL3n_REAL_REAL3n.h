// target[i].c := source[i].c * factor + target[i].c for c in x, y, z; one real factor.
// The host keeps begin <= end <= the length of both arrays; a reversed range updates nothing.
#pragma once

#include "Elements.h"
#include "KernelFrame.h"
#include "Overlap.h"
#include "Vec3Element.h"
#include "simd/Variants.h"

namespace axpy {
namespace {

class AXPY__REAL3n_REAL_REAL3n : public zyn::CpuKernel {
 public:
  explicit AXPY__REAL3n_REAL_REAL3n(zyn::Component*)
      : CpuKernel(kernelName(), rangeCallback(this, &AXPY__REAL3n_REAL_REAL3n::computeRange)) {
    createParameter(*this, m_factor, "factor", zyn::kRead);
    createParameter(*this, m_source, "source", zyn::kRead);
    createParameter(*this, m_target, "target", zyn::kReadWrite);
  }

 private:
  void computeRange(Range range) {
    const Real* factor = m_factor.value();
    const unsigned begin = range.begin();
    const unsigned end = range.end();
    if (begin == end) {
      return;
    }
    Vec3* target = m_target.data();
    const Vec3* source = m_source.data();
    const unsigned count = range.size();
    if (const simd::Vec3sLoop fast = simd::chosen.vec3s.loop;
        fast != nullptr && readsUntouchedByWrites(spanOf(source + begin, count), spanOf(factor, 1),
                                                  spanOf(target + begin, count))) {
      fast(source + begin, *factor, target + begin, count);
      return;
    }
    for (unsigned i = begin; i < end; ++i) {
      addScaled(source[i], *factor, target[i]);
    }
  }

  // Declaration order decides the release order: factor, target, source.
  ArraySlot<Vec3> m_source;
  ArraySlot<Vec3> m_target;
  ScalarSlot<Real> m_factor;
};

}  // namespace
}  // namespace axpy
