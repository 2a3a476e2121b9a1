// AXPY loops over padded Vec3 arrays with SSE2, which every x86-64 processor has: x and y of an
// element move as one 16-byte vector and z as one 8-byte value, so the fourth double is never
// read or written. Each component is rounded as in the plain loops, in their order. The caller
// guarantees that s and t are the same elements or lie apart and that the factors lie apart
// from t; all reads of an element come before its first write.
#pragma once

#include <emmintrin.h>

#include <cstddef>

#include "zyn/Vec3.h"

namespace axpy {
namespace {

using Vec3 = zyn::Vec3T<double>;

inline __m128d loadXY(const Vec3& v) { return _mm_loadu_pd(&v.x); }
inline __m128d loadZ(const Vec3& v) { return _mm_load_sd(&v.z); }
inline void storeXY(Vec3& v, __m128d xy) { _mm_storeu_pd(&v.x, xy); }
inline void storeZ(Vec3& v, __m128d z) { _mm_store_sd(&v.z, z); }

// t := s * f + t for x, y and z; f holds the factor in both lanes.
inline void axpyVec3(const Vec3& s, __m128d f, Vec3& t) {
  const __m128d productXY = _mm_mul_pd(loadXY(s), f);
  const __m128d productZ = _mm_mul_sd(loadZ(s), f);
  storeXY(t, _mm_add_pd(productXY, loadXY(t)));
  storeZ(t, _mm_add_sd(productZ, loadZ(t)));
}

// t[i].c := s[i].c * f + t[i].c for c in x, y, z and i < n.
void axpyVec3s(const Vec3* s, double f, Vec3* t, std::size_t n) {
  const __m128d factor = _mm_set1_pd(f);
  for (std::size_t i = 0; i < n; ++i) {
    axpyVec3(s[i], factor, t[i]);
  }
}

// t[i].c := s[i].c * f[i] + t[i].c for c in x, y, z and i < n.
void axpyVec3sPerElement(const double* f, const Vec3* s, Vec3* t, std::size_t n) {
  for (std::size_t i = 0; i < n; ++i) {
    axpyVec3(s[i], _mm_set1_pd(f[i]), t[i]);
  }
}

// d := ((s[i].x * F.x) + (s[i].y * F.y)) + (s[i].z * F.z), then t[i].c := t[i].c + d for c in
// x, y, z and i < n.
void axpyVec3sDot(const Vec3* s, const Vec3& factor, Vec3* t, std::size_t n) {
  const __m128d factorXY = loadXY(factor);
  const __m128d factorZ = loadZ(factor);
  for (std::size_t i = 0; i < n; ++i) {
    const __m128d productXY = _mm_mul_pd(loadXY(s[i]), factorXY);
    const __m128d productZ = _mm_mul_sd(loadZ(s[i]), factorZ);
    const __m128d sumXY = _mm_add_sd(productXY, _mm_unpackhi_pd(productXY, productXY));
    const __m128d dot = _mm_add_sd(sumXY, productZ);
    const __m128d dotXY = _mm_unpacklo_pd(dot, dot);
    storeXY(t[i], _mm_add_pd(loadXY(t[i]), dotXY));
    storeZ(t[i], _mm_add_sd(loadZ(t[i]), dot));
  }
}

}  // namespace
}  // namespace axpy
