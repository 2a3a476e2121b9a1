// t[i] := t[i] + M[i] s[i] over padded Vec3 and Matrix3x3 arrays with SSE2: the x and y products
// of each row are formed side by side, rows 0 and 1 are summed side by side, row 2 alone. The
// fourth double of a row or of a vector is never read, nor that of t written. Each row sum is
// rounded as in the plain loop, ((M[r][0] s.x) + (M[r][1] s.y)) + (M[r][2] s.z), and added to
// t last. The caller guarantees that s and t are the same elements or lie apart and that M lies
// apart from t; all reads of an element come before its first write.
#pragma once

#include <emmintrin.h>

#include <cstddef>

#include "FastVec3s.h"
#include "zyn/Matrix3x3.h"

namespace axpy {
namespace {

using Matrix3x3 = zyn::Matrix3x3T<double>;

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
}  // namespace axpy
