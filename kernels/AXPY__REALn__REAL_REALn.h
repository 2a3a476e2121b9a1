// target[i] := source[i] * factor + target[i] over arrays of reals, one real factor.
// The host keeps begin <= end <= the length of both arrays; a reversed range updates nothing.
#pragma once

#include "Elements.h"
#include "KernelFrame.h"
#include "Overlap.h"
#include "simd/Variants.h"

namespace axpy {
namespace {

class AXPY__REALn__REAL_REALn : public zyn::CpuKernel {
 public:
  explicit AXPY__REALn__REAL_REALn(zyn::Component*)
      : CpuKernel(kernelName(), rangeCallback(this, &AXPY__REALn__REAL_REALn::computeRange)) {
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
    Real* target = m_target.data();
    const Real* source = m_source.data();
    const unsigned count = range.size();
    if (const simd::RealsLoop fast = simd::chosen.reals.loop;
        fast != nullptr && readsUntouchedByWrites(spanOf(source + begin, count), spanOf(factor, 1),
                                                  spanOf(target + begin, count))) {
      fast(source + begin, *factor, target + begin, count);
      return;
    }
    for (unsigned i = begin; i < end; ++i) {
      target[i] = source[i] * *factor + target[i];
    }
  }

  // Declaration order decides the release order: factor, target, source.
  ArraySlot<Real> m_source;
  ArraySlot<Real> m_target;
  ScalarSlot<Real> m_factor;
};

}  // namespace
}  // namespace axpy
