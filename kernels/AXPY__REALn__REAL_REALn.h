// target[i] := source[i] * factor + target[i] over arrays of reals, one real factor.
// The host keeps begin <= end <= the length of both arrays; a reversed range updates nothing.
#pragma once

#include "FastReals.h"
#include "KernelFrame.h"
#include "Overlap.h"

namespace axpy {
namespace {

class AXPY__REALn__REAL_REALn : public zyn::CpuKernel {
 public:
  explicit AXPY__REALn__REAL_REALn(zyn::Component*)
      : CpuKernel(kernelName(), rangeCallback(this, &AXPY__REALn__REAL_REALn::computeRange)) {
    addScalar(*this, m_factor, "factor", zyn::realFormat, zyn::kRead);
    addArray(*this, m_source, "source", zyn::realFormat, zyn::kRead);
    addArray(*this, m_target, "target", zyn::realFormat, zyn::kReadWrite);
  }
  ~AXPY__REALn__REAL_REALn() override = default;

 private:
  void computeRange(Range range) {
    const double* factor = static_cast<const double*>(m_factor->getValue());
    const unsigned begin = range.begin();
    const unsigned end = range.end();
    if (begin == end) {
      return;
    }
    double* target = static_cast<double*>(m_target->getData());
    const double* source = static_cast<const double*>(m_source->getData());
    const unsigned count = range.size();
    // Vectorised with AVX2 where writes cannot reach later reads: the factor outside the
    // target, source and target the same elements or apart.
    if (hasAvx2() && readsUntouchedByWrites(spanOf(source + begin, count, sizeof(double)),
                                            spanOf(factor, 1, sizeof(double)),
                                            spanOf(target + begin, count, sizeof(double)))) {
      axpyRealsAvx2(source + begin, *factor, target + begin, count);
      return;
    }
    // The factor is read per element: it may live inside the target.
    for (unsigned i = begin; i < end; ++i) {
      target[i] = source[i] * *factor + target[i];
    }
  }

  // Declaration order decides the release order: factor, target, source.
  zyn::CountedRef<zyn::ArrayParameter> m_source;
  zyn::CountedRef<zyn::ArrayParameter> m_target;
  zyn::CountedRef<zyn::ScalarParameter> m_factor;
};

}  // namespace
}  // namespace axpy
