// d := ((s.x * F.x) + (s.y * F.y)) + (s.z * F.z) with s = source[i], then target[i].c :=
// target[i].c + d for c in x, y, z: the dot product with one vector factor F is added to all
// three components. The host keeps begin <= end <= the length of both arrays.
#pragma once

#include "Elements.h"
#include "KernelFrame.h"
#include "Overlap.h"
#include "simd/Variants.h"

namespace axpy {
namespace {

class AXPY__REAL3n_REAL3_REAL3n : public zyn::CpuKernel {
 public:
  explicit AXPY__REAL3n_REAL3_REAL3n(zyn::Component*)
      : CpuKernel(kernelName(), rangeCallback(this, &AXPY__REAL3n_REAL3_REAL3n::computeRange)) {
    createParameter(*this, m_factor, "factor", zyn::kRead);
    createParameter(*this, m_source, "source", zyn::kRead);
    createParameter(*this, m_target, "target", zyn::kReadWrite);
  }

 private:
  void computeRange(Range range) {
    const Vec3* factor = m_factor.value();
    const unsigned begin = range.begin();
    const unsigned end = range.end();
    if (begin == end) {
      return;
    }
    Vec3* target = m_target.data();
    const Vec3* source = m_source.data();
    const unsigned count = range.size();
    // Of the factor, only x, y and z are read.
    if (const simd::Vec3sDotLoop fast = simd::chosen.vec3sDot.loop;
        fast != nullptr &&
        readsUntouchedByWrites(spanOf(source + begin, count), spanOf(&factor->x, 3),
                               spanOf(target + begin, count))) {
      fast(source + begin, *factor, target + begin, count);
      return;
    }
    for (unsigned i = begin; i < end; ++i) {
      const Vec3& s = source[i];
      const double d = ((s.x * factor->x) + (s.y * factor->y)) + (s.z * factor->z);
      target[i].x = target[i].x + d;
      target[i].y = target[i].y + d;
      target[i].z = target[i].z + d;
    }
  }

  // Declaration order decides the release order: factor, target, source.
  ArraySlot<Vec3> m_source;
  ArraySlot<Vec3> m_target;
  ScalarSlot<Vec3> m_factor;
};

}  // namespace
}  // namespace axpy
