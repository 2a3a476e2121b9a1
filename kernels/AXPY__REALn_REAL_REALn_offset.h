// target[tb + m] := source[sb + m] * factor + target[tb + m] for m < L, where each array's
// window is the range shifted by its own offset and cut to its length, and L is the length of
// the shorter window. Any range and offsets are safe: nothing outside either array is touched.
#pragma once

#include "Elements.h"
#include "KernelFrame.h"
#include "Overlap.h"
#include "Window.h"
#include "simd/Variants.h"

namespace axpy {
namespace {

class AXPY__REALn_REAL_REALn_offset : public zyn::CpuKernel {
 public:
  explicit AXPY__REALn_REAL_REALn_offset(zyn::Component*)
      : CpuKernel(kernelName(), rangeCallback(this, &AXPY__REALn_REAL_REALn_offset::computeRange)) {
    createParameter(*this, m_factor, "factor", zyn::kRead);
    createParameter(*this, m_source, "source", zyn::kRead);
    createParameter(*this, m_sourceOffset, "sourceOffset", zyn::kRead);
    createParameter(*this, m_target, "target", zyn::kReadWrite);
    createParameter(*this, m_targetOffset, "targetOffset", zyn::kRead);
  }

 private:
  void computeRange(Range range) {
    const Real* source = m_source.data();
    const unsigned sourceCount = m_source.count();
    Real* target = m_target.data();
    const unsigned targetCount = m_target.count();
    const Real* factor = m_factor.value();
    const UInt sourceOffset = *m_sourceOffset.value();
    const UInt targetOffset = *m_targetOffset.value();

    const Range sourceWindow = window(range, sourceOffset, sourceCount);
    const Range targetWindow = window(range, targetOffset, targetCount);
    const unsigned pairs = pairCount(sourceWindow, targetWindow);
    const Real* s = source + sourceWindow.begin();
    Real* t = target + targetWindow.begin();
    if (const simd::RealsLoop fast = simd::chosen.reals.loop;
        fast != nullptr &&
        readsUntouchedByWrites(spanOf(s, pairs), spanOf(factor, 1), spanOf(t, pairs))) {
      fast(s, *factor, t, pairs);
      return;
    }
    for (unsigned m = 0; m < pairs; ++m) {
      t[m] = s[m] * *factor + t[m];
    }
  }

  // Declaration order decides the release order: targetOffset, sourceOffset, factor, target,
  // source.
  ArraySlot<Real> m_source;
  ArraySlot<Real> m_target;
  ScalarSlot<Real> m_factor;
  ScalarSlot<UInt> m_sourceOffset;
  ScalarSlot<UInt> m_targetOffset;
};

}  // namespace
}  // namespace axpy
