// target[tb + m] := source[sb + m] * factor + target[tb + m] for m < L, where each array's
// window is the range shifted by its own offset and cut to its length, and L is the length of
// the shorter window. Any range and offsets are safe: nothing outside either array is touched.
#pragma once

#include "FastReals.h"
#include "KernelFrame.h"
#include "Overlap.h"
#include "Window.h"

namespace axpy {
namespace {

class AXPY__REALn_REAL_REALn_offset : public zyn::CpuKernel {
 public:
  explicit AXPY__REALn_REAL_REALn_offset(zyn::Component*)
      : CpuKernel(kernelName(), rangeCallback(this, &AXPY__REALn_REAL_REALn_offset::computeRange)) {
    addScalar(*this, m_factor, "factor", zyn::realFormat, zyn::kRead);
    addArray(*this, m_source, "source", zyn::realFormat, zyn::kRead);
    addScalar(*this, m_sourceOffset, "sourceOffset", zyn::uintFormat, zyn::kRead);
    addArray(*this, m_target, "target", zyn::realFormat, zyn::kReadWrite);
    addScalar(*this, m_targetOffset, "targetOffset", zyn::uintFormat, zyn::kRead);
  }
  ~AXPY__REALn_REAL_REALn_offset() override = default;

 private:
  void computeRange(Range range) {
    const double* source = static_cast<const double*>(m_source->getData());
    const unsigned sourceCount = m_source->getRange().size();
    double* target = static_cast<double*>(m_target->getData());
    const unsigned targetCount = m_target->getRange().size();
    const double* factor = static_cast<const double*>(m_factor->getValue());
    const unsigned sourceOffset = *static_cast<const unsigned*>(m_sourceOffset->getValue());
    const unsigned targetOffset = *static_cast<const unsigned*>(m_targetOffset->getValue());

    const Range sourceWindow = window(range, sourceOffset, sourceCount);
    const Range targetWindow = window(range, targetOffset, targetCount);
    const unsigned pairs = pairCount(sourceWindow, targetWindow);
    const double* s = source + sourceWindow.begin();
    double* t = target + targetWindow.begin();
    // Vectorised with AVX2 where writes cannot reach later reads: the factor outside the
    // target window, the windows the same elements or apart.
    if (hasAvx2() &&
        readsUntouchedByWrites(spanOf(s, pairs, sizeof(double)), spanOf(factor, 1, sizeof(double)),
                               spanOf(t, pairs, sizeof(double)))) {
      axpyRealsAvx2(s, *factor, t, pairs);
      return;
    }
    // Ascending pairs, factor read per pair: windows of shared storage may overlap, and each
    // pair then reads what the one before it wrote.
    for (unsigned m = 0; m < pairs; ++m) {
      t[m] = s[m] * *factor + t[m];
    }
  }

  // Declaration order decides the release order: targetOffset, sourceOffset, factor, target,
  // source.
  zyn::CountedRef<zyn::ArrayParameter> m_source;
  zyn::CountedRef<zyn::ArrayParameter> m_target;
  zyn::CountedRef<zyn::ScalarParameter> m_factor;
  zyn::CountedRef<zyn::ScalarParameter> m_sourceOffset;
  zyn::CountedRef<zyn::ScalarParameter> m_targetOffset;
};

}  // namespace
}  // namespace axpy
