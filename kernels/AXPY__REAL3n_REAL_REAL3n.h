// target[i].c := source[i].c * factor + target[i].c for c in x, y, z; one real factor.
// The host keeps begin <= end <= the length of both arrays; a reversed range updates nothing.
#pragma once

#include "FastVec3s.h"
#include "KernelFrame.h"
#include "Overlap.h"
#include "Vec3Element.h"
#include "zyn/Vec3.h"

namespace axpy {
namespace {

class AXPY__REAL3n_REAL_REAL3n : public zyn::CpuKernel {
 public:
  explicit AXPY__REAL3n_REAL_REAL3n(zyn::Component*)
      : CpuKernel(kernelName(), rangeCallback(this, &AXPY__REAL3n_REAL_REAL3n::computeRange)) {
    addScalar(*this, m_factor, "factor", zyn::realFormat, zyn::kRead);
    addArray(*this, m_source, "source", zyn::vec3Format, zyn::kRead);
    addArray(*this, m_target, "target", zyn::vec3Format, zyn::kReadWrite);
  }
  ~AXPY__REAL3n_REAL_REAL3n() override = default;

 private:
  using Vec3 = zyn::Vec3T<double>;

  void computeRange(Range range) {
    const double* factor = static_cast<const double*>(m_factor->getValue());
    const unsigned begin = range.begin();
    const unsigned end = range.end();
    if (begin == end) {
      return;
    }
    Vec3* target = static_cast<Vec3*>(m_target->getData());
    const Vec3* source = static_cast<const Vec3*>(m_source->getData());
    const unsigned count = range.size();
    // Vectorised where writes cannot reach later reads: the factor outside the target, source
    // and target the same elements or apart.
    if (readsUntouchedByWrites(spanOf(source + begin, count, sizeof(Vec3)),
                               spanOf(factor, 1, sizeof(double)),
                               spanOf(target + begin, count, sizeof(Vec3)))) {
      axpyVec3s(source + begin, *factor, target + begin, count);
      return;
    }
    // The factor is read per element, before its writes: it may live inside the target.
    for (unsigned i = begin; i < end; ++i) {
      addScaled(source[i], *factor, target[i]);
    }
  }

  // Declaration order decides the release order: factor, target, source.
  zyn::CountedRef<zyn::ArrayParameter> m_source;
  zyn::CountedRef<zyn::ArrayParameter> m_target;
  zyn::CountedRef<zyn::ScalarParameter> m_factor;
};

}  // namespace
}  // namespace axpy
