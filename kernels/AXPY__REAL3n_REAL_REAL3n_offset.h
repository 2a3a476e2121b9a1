// target[tb + m].c := source[sb + m].c * factor + target[tb + m].c for c in x, y, z and m < L,
// over windows shifted by each array's offset and cut to its length (see Window.h). Any range
// and offsets are safe: nothing outside either array is touched.
#pragma once

#include "Elements.h"
#include "KernelFrame.h"
#include "Overlap.h"
#include "Vec3Element.h"
#include "Window.h"
#include "simd/Variants.h"

namespace axpy {
namespace {

class AXPY__REAL3n_REAL_REAL3n_offset : public zyn::CpuKernel {
 public:
  explicit AXPY__REAL3n_REAL_REAL3n_offset(zyn::Component*)
      : CpuKernel(kernelName(),
                  rangeCallback(this, &AXPY__REAL3n_REAL_REAL3n_offset::computeRange)) {
    createParameter(*this, m_factor, "factor", zyn::kRead);
    createParameter(*this, m_source, "source", zyn::kRead);
    createParameter(*this, m_sourceOffset, "sourceOffset", zyn::kRead);
    createParameter(*this, m_target, "target", zyn::kReadWrite);
    createParameter(*this, m_targetOffset, "targetOffset", zyn::kRead);
  }

 private:
  void computeRange(Range range) {
    const Vec3* source = m_source.data();
    const unsigned sourceCount = m_source.count();
    Vec3* target = m_target.data();
    const unsigned targetCount = m_target.count();
    const Real* factor = m_factor.value();
    const UInt sourceOffset = *m_sourceOffset.value();
    const UInt targetOffset = *m_targetOffset.value();

    const Range sourceWindow = window(range, sourceOffset, sourceCount);
    const Range targetWindow = window(range, targetOffset, targetCount);
    const unsigned pairs = pairCount(sourceWindow, targetWindow);
    const Vec3* s = source + sourceWindow.begin();
    Vec3* t = target + targetWindow.begin();
    if (const simd::Vec3sLoop fast = simd::chosen.vec3s.loop;
        fast != nullptr &&
        readsUntouchedByWrites(spanOf(s, pairs), spanOf(factor, 1), spanOf(t, pairs))) {
      fast(s, *factor, t, pairs);
      return;
    }
    for (unsigned m = 0; m < pairs; ++m) {
      addScaled(s[m], *factor, t[m]);
    }
  }

  // Declaration order decides the release order: targetOffset, sourceOffset, factor, target,
  // source.
  ArraySlot<Vec3> m_source;
  ArraySlot<Vec3> m_target;
  ScalarSlot<Real> m_factor;
  ScalarSlot<UInt> m_sourceOffset;
  ScalarSlot<UInt> m_targetOffset;
};

}  // namespace
}  // namespace axpy
