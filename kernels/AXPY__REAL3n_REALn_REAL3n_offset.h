// target[tb + m].c := source[sb + m].c * factor[fb + m] + target[tb + m].c for c in x, y, z
// and m < L, over windows shifted by each array's offset and cut to its length (see
// Window.h). Any range and offsets are safe: nothing outside any array is touched.
#pragma once

#include "FastVec3s.h"
#include "KernelFrame.h"
#include "Overlap.h"
#include "Vec3Element.h"
#include "Window.h"
#include "zyn/Vec3.h"

namespace axpy {
namespace {

class AXPY__REAL3n_REALn_REAL3n_offset : public zyn::CpuKernel {
 public:
  explicit AXPY__REAL3n_REALn_REAL3n_offset(zyn::Component*)
      : CpuKernel(kernelName(),
                  rangeCallback(this, &AXPY__REAL3n_REALn_REAL3n_offset::computeRange)) {
    addArray(*this, m_factor, "factor", zyn::realFormat, zyn::kRead);
    addScalar(*this, m_factorOffset, "factorOffset", zyn::uintFormat, zyn::kRead);
    addArray(*this, m_source, "source", zyn::vec3Format, zyn::kRead);
    addScalar(*this, m_sourceOffset, "sourceOffset", zyn::uintFormat, zyn::kRead);
    addArray(*this, m_target, "target", zyn::vec3Format, zyn::kReadWrite);
    addScalar(*this, m_targetOffset, "targetOffset", zyn::uintFormat, zyn::kRead);
  }
  ~AXPY__REAL3n_REALn_REAL3n_offset() override = default;

 private:
  using Vec3 = zyn::Vec3T<double>;

  void computeRange(Range range) {
    const double* factor = static_cast<const double*>(m_factor->getData());
    const unsigned factorCount = m_factor->getRange().size();
    const Vec3* source = static_cast<const Vec3*>(m_source->getData());
    const unsigned sourceCount = m_source->getRange().size();
    Vec3* target = static_cast<Vec3*>(m_target->getData());
    const unsigned targetCount = m_target->getRange().size();
    const unsigned factorOffset = *static_cast<const unsigned*>(m_factorOffset->getValue());
    const unsigned sourceOffset = *static_cast<const unsigned*>(m_sourceOffset->getValue());
    const unsigned targetOffset = *static_cast<const unsigned*>(m_targetOffset->getValue());

    const Range sourceWindow = window(range, sourceOffset, sourceCount);
    const Range targetWindow = window(range, targetOffset, targetCount);
    const Range factorWindow = window(range, factorOffset, factorCount);
    const unsigned pairs = pairCount(sourceWindow, targetWindow, factorWindow);
    const Vec3* s = source + sourceWindow.begin();
    Vec3* t = target + targetWindow.begin();
    const double* f = factor + factorWindow.begin();
    // Vectorised where writes cannot reach later reads: the factor window outside the target
    // window, the source and target windows the same elements or apart.
    if (readsUntouchedByWrites(spanOf(s, pairs, sizeof(Vec3)), spanOf(f, pairs, sizeof(double)),
                               spanOf(t, pairs, sizeof(Vec3)))) {
      axpyVec3sPerElement(f, s, t, pairs);
      return;
    }
    // Ascending pairs, all reads of a pair before its writes: windows of shared storage may
    // overlap, and each pair then reads what the one before it wrote.
    for (unsigned m = 0; m < pairs; ++m) {
      addScaled(s[m], f[m], t[m]);
    }
  }

  // Declaration order decides the release order: targetOffset, sourceOffset, factorOffset,
  // target, source, factor.
  zyn::CountedRef<zyn::ArrayParameter> m_factor;
  zyn::CountedRef<zyn::ArrayParameter> m_source;
  zyn::CountedRef<zyn::ArrayParameter> m_target;
  zyn::CountedRef<zyn::ScalarParameter> m_factorOffset;
  zyn::CountedRef<zyn::ScalarParameter> m_sourceOffset;
  zyn::CountedRef<zyn::ScalarParameter> m_targetOffset;
};

}  // namespace
}  // namespace axpy
