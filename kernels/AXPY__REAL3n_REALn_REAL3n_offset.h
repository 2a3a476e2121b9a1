// target[tb + m].c := source[sb + m].c * factor[fb + m] + target[tb + m].c for c in x, y, z
// and m < L, over windows shifted by each array's offset and cut to its length (see
// Window.h). Any range and offsets are safe: nothing outside any array is touched.
#pragma once

#include "Elements.h"
#include "KernelFrame.h"
#include "Overlap.h"
#include "Vec3Element.h"
#include "Window.h"
#include "simd/Variants.h"

namespace axpy {
namespace {

class AXPY__REAL3n_REALn_REAL3n_offset : public zyn::CpuKernel {
 public:
  explicit AXPY__REAL3n_REALn_REAL3n_offset(zyn::Component*)
      : CpuKernel(kernelName(),
                  rangeCallback(this, &AXPY__REAL3n_REALn_REAL3n_offset::computeRange)) {
    createParameter(*this, m_factor, "factor", zyn::kRead);
    createParameter(*this, m_factorOffset, "factorOffset", zyn::kRead);
    createParameter(*this, m_source, "source", zyn::kRead);
    createParameter(*this, m_sourceOffset, "sourceOffset", zyn::kRead);
    createParameter(*this, m_target, "target", zyn::kReadWrite);
    createParameter(*this, m_targetOffset, "targetOffset", zyn::kRead);
  }

 private:
  void computeRange(Range range) {
    const Real* factor = m_factor.data();
    const unsigned factorCount = m_factor.count();
    const Vec3* source = m_source.data();
    const unsigned sourceCount = m_source.count();
    Vec3* target = m_target.data();
    const unsigned targetCount = m_target.count();
    const UInt factorOffset = *m_factorOffset.value();
    const UInt sourceOffset = *m_sourceOffset.value();
    const UInt targetOffset = *m_targetOffset.value();

    const Range sourceWindow = window(range, sourceOffset, sourceCount);
    const Range targetWindow = window(range, targetOffset, targetCount);
    const Range factorWindow = window(range, factorOffset, factorCount);
    const unsigned pairs = pairCount(sourceWindow, targetWindow, factorWindow);
    const Vec3* s = source + sourceWindow.begin();
    Vec3* t = target + targetWindow.begin();
    const Real* f = factor + factorWindow.begin();
    if (const simd::Vec3sPerElementLoop fast = simd::chosen.vec3sPerElement.loop;
        fast != nullptr &&
        readsUntouchedByWrites(spanOf(s, pairs), spanOf(f, pairs), spanOf(t, pairs))) {
      fast(f, s, t, pairs);
      return;
    }
    for (unsigned m = 0; m < pairs; ++m) {
      addScaled(s[m], f[m], t[m]);
    }
  }

  // Declaration order decides the release order: targetOffset, sourceOffset, factorOffset,
  // target, source, factor.
  ArraySlot<Real> m_factor;
  ArraySlot<Vec3> m_source;
  ArraySlot<Vec3> m_target;
  ScalarSlot<UInt> m_factorOffset;
  ScalarSlot<UInt> m_sourceOffset;
  ScalarSlot<UInt> m_targetOffset;
};

}  // namespace
}  // namespace axpy
