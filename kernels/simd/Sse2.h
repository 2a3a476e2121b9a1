// The optimised loops that use SSE2, which every x86-64 processor has, over padded Vec3 and
// Matrix3x3 arrays: x and y of an element move as one 16-byte vector and z as one 8-byte value,
// so the fourth double is never read, nor that of a target written. Each component is rounded
// as in the plain loops, in their order, and all reads of an element come before its first
// write. Callers guarantee what Overlap.h tests.
#pragma once

#include <emmintrin.h>

#include <cstddef>

#include "Elements.h"

namespace axpy::sse2 {
namespace {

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

// t[i] := t[i] + M[i] s[i] for i < n: the x and y products of each row are formed side by side,
// rows 0 and 1 are summed side by side, row 2 alone. Each row sum is rounded as in the plain
// loop, ((M[r][0] s.x) + (M[r][1] s.y)) + (M[r][2] s.z), and added to t last.
void axpyMatrixVec3s(const Matrix3x3* m, const Vec3* s, Vec3* t, std::size_t n) {
  for (std::size_t i = 0; i < n; ++i) {
    const double(&row)[3][4] = m[i].m;
    const __m128d sourceXY = loadXY(s[i]);
    const __m128d sourceZ = loadZ(s[i]);
    // Rows 0 and 1, lane r holding row r: (x product + y product) + z product.
    const __m128d products0 = _mm_mul_pd(_mm_loadu_pd(&row[0][0]), sourceXY);
    const __m128d products1 = _mm_mul_pd(_mm_loadu_pd(&row[1][0]), sourceXY);
    const __m128d column2 = _mm_loadh_pd(_mm_load_sd(&row[0][2]), &row[1][2]);
    const __m128d sum01 = _mm_add_pd(
        _mm_add_pd(_mm_unpacklo_pd(products0, products1), _mm_unpackhi_pd(products0, products1)),
        _mm_mul_pd(column2, _mm_unpacklo_pd(sourceZ, sourceZ)));
    // Row 2 in lane 0.
    const __m128d products2 = _mm_mul_pd(_mm_loadu_pd(&row[2][0]), sourceXY);
    const __m128d sum2 = _mm_add_sd(_mm_add_sd(products2, _mm_unpackhi_pd(products2, products2)),
                                    _mm_mul_sd(_mm_load_sd(&row[2][2]), sourceZ));
    storeXY(t[i], _mm_add_pd(loadXY(t[i]), sum01));
    storeZ(t[i], _mm_add_sd(loadZ(t[i]), sum2));
  }
}

}  // namespace
}  // namespace axpy::sse2
