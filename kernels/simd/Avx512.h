// The optimised loops that use AVX-512F, for processors that have it (see Variants.h). Each
// component is rounded as in the plain loops, in their order. The guard is -ffp-contract=off,
// which every target compiling kernel code has (a test checks): target("avx512f") lets GCC 12
// use FMA as well, and without the flag it fuses a product with its sum (vfmadd132pd), even when
// they are written as separate intrinsics. A 512-bit vector holds two padded Vec3 elements, or
// two matrix rows; loads and stores of them, and the loads that the dot and matrix loops'
// arithmetic makes itself (mulMemory, addMemory), are masked to x, y and z, and masked-off lanes
// are neither read nor written, so the fourth double of a Vec3 or of a matrix row is never touched.
// Every vector is loaded in full before it is stored, so all reads of an element come before its
// first write. Callers guarantee what Overlap.h tests.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>

#include "Elements.h"
#include "simd/Avx512Instructions.h"

namespace axpy::avx512 {
namespace {

constexpr std::size_t kDoubles = 8;
// x, y and z of the two elements in a vector, or of one element.
constexpr __mmask8 kTwoElements = 0x77;
constexpr __mmask8 kOneElement = 0x07;

// The first count lanes.
[[AXPY_AVX512F]] inline __mmask8 firstLanes(std::size_t count) {
  return static_cast<__mmask8>((1u << count) - 1);
}

// The permutes below are the masked forms with every lane selected: the unmasked ones pass
// an undefined vector through, which GCC 12 warns about.

// Lane c of each half of v in all four lanes of that half.
template <int c>
[[AXPY_AVX512F]] inline __m512d spread(__m512d v) {
  return _mm512_mask_permutex_pd(v, 0xff, v, c * 0x55);
}

// Lane i of the result is lane index[i] of v.
[[AXPY_AVX512F]] inline __m512d permute(__m512i index, __m512d v) {
  return _mm512_mask_permutexvar_pd(v, 0xff, index, v);
}

// t[j] := s[j] * f + t[j] for the lanes j of the vector at s and t.
[[AXPY_AVX512F]] inline void axpyLanes(const double* s, __m512d f, double* t, __mmask8 lanes) {
  const __m512d product = _mm512_mul_pd(_mm512_maskz_loadu_pd(lanes, s), f);
  _mm512_mask_storeu_pd(t, lanes, _mm512_add_pd(product, _mm512_maskz_loadu_pd(lanes, t)));
}

// Doubles before the first 64-byte boundary at or after t.
inline std::size_t doublesToCacheLine(const double* t) {
  return (64 - reinterpret_cast<std::uintptr_t>(t) % 64) % 64 / sizeof(double);
}

// t[i] := s[i] * f + t[i] for i < n.
[[AXPY_AVX512F]] void axpyReals(const double* s, double f, double* t, std::size_t n) {
  constexpr std::size_t kUnroll = 4;
  constexpr std::size_t kStep = kDoubles * kUnroll;
  const __m512d factor = _mm512_set1_pd(f);
  // Head, masked, up to t's next cache line: a 512-bit access across two lines costs twice.
  std::size_t i = std::min(n, doublesToCacheLine(t));
  if (i > 0) {
    axpyLanes(s, factor, t, firstLanes(i));
  }
  // Vector loop: kUnroll independent vectors per step.
  for (; i + kStep <= n; i += kStep) {
    for (std::size_t u = i; u < i + kStep; u += kDoubles) {
      const __m512d product = _mm512_mul_pd(_mm512_loadu_pd(s + u), factor);
      _mm512_storeu_pd(t + u, _mm512_add_pd(product, _mm512_loadu_pd(t + u)));
    }
  }
  // Remainder: whole vectors, then the last lanes masked.
  for (; i < n; i += kDoubles) {
    axpyLanes(s + i, factor, t + i, n - i >= kDoubles ? 0xff : firstLanes(n - i));
  }
}

// Masked loads of lines that are not in the caches run at half the memory bandwidth of plain
// loads on AMD Zen 5 (measured) unless the lines are prefetched, so the Vec3 and matrix loops
// prefetch their own lines this many pairs of elements ahead. A prefetch never faults.
constexpr std::size_t kPrefetchPairs = 8;

// Prefetches the line kPrefetchPairs pairs past p, for pairs of bytesPerPair bytes.
inline void prefetchAhead(const void* p, std::size_t bytesPerPair) {
  _mm_prefetch(static_cast<const char*>(p) + kPrefetchPairs * bytesPerPair, _MM_HINT_T0);
}

// Elements to take one at a time before the pairs: one when t starts in the second half of a
// cache line, so that the pairs of a target on 32-byte boundaries do not cross lines.
inline std::size_t headElements(const Vec3* t, std::size_t n) {
  return n > 0 && reinterpret_cast<std::uintptr_t>(t) % 64 >= 32 ? 1 : 0;
}

// t.c := s.c * f + t.c for the elements that lanes cover; f holds each element's factor.
[[AXPY_AVX512F]] inline void axpyPair(const Vec3* s, __m512d f, Vec3* t, __mmask8 lanes) {
  prefetchAhead(s, 2 * sizeof(Vec3));
  prefetchAhead(t, 2 * sizeof(Vec3));
  const __m512d product = _mm512_mul_pd(_mm512_maskz_loadu_pd(lanes, &s->x), f);
  _mm512_mask_storeu_pd(&t->x, lanes, _mm512_add_pd(product, _mm512_maskz_loadu_pd(lanes, &t->x)));
}

// The lanes of a vector of doubles starting at double j of a Vec3 array that hold x, y or z:
// those at j + k with (j + k) % 4 != 3.
inline __mmask8 xyzLanes(std::size_t j) {
  return static_cast<__mmask8>(~(0x11u << (3 - j % 4)) & 0xff);
}

// t[i].c := s[i].c * f + t[i].c for c in x, y, z and i < n. With one factor for every component
// the arrays are taken as 4 n doubles, double j of t updated from double j of s, with the fourth
// doubles masked off; so the vectors can follow t's cache lines whatever its alignment (a
// 512-bit access across two lines costs twice), where pairs of elements 16 bytes past a line
// would each cross one.
[[AXPY_AVX512F]] void axpyVec3s(const Vec3* s, double f, Vec3* t, std::size_t n) {
  if (n == 0) {
    return;  // s and t may be null
  }
  constexpr std::size_t kStep = kDoubles * 4;
  const double* source = &s->x;
  double* target = &t->x;
  const std::size_t count = 4 * n;
  const __m512d factor = _mm512_set1_pd(f);
  // Head, up to t's next cache line.
  std::size_t j = std::min(count, doublesToCacheLine(target));
  if (j > 0) {
    axpyLanes(source, factor, target, firstLanes(j) & xyzLanes(0));
  }
  // From here every vector starts at the same place in an element: one mask for all.
  const __mmask8 lanes = xyzLanes(j);
  // Vector loop: four vectors per step, each prefetching its lines ahead.
  for (; j + kStep <= count; j += kStep) {
    for (std::size_t u = j; u < j + kStep; u += kDoubles) {
      prefetchAhead(source + u, kDoubles * sizeof(double));
      prefetchAhead(target + u, kDoubles * sizeof(double));
      axpyLanes(source + u, factor, target + u, lanes);
    }
  }
  // Remainder: whole vectors, then the last lanes.
  for (; j < count; j += kDoubles) {
    axpyLanes(source + j, factor, target + j,
              count - j >= kDoubles ? lanes : lanes & firstLanes(count - j));
  }
}

// t[i].c := s[i].c * f[i] + t[i].c for c in x, y, z and i < n.
[[AXPY_AVX512F]] void axpyVec3sPerElement(const double* f, const Vec3* s, Vec3* t, std::size_t n) {
  // Factor lanes of pair p of eight elements: f[2p] for the first element, f[2p + 1] for the
  // second.
  const __m512i pairFactors[4] = {
      _mm512_set_epi64(1, 1, 1, 1, 0, 0, 0, 0), _mm512_set_epi64(3, 3, 3, 3, 2, 2, 2, 2),
      _mm512_set_epi64(5, 5, 5, 5, 4, 4, 4, 4), _mm512_set_epi64(7, 7, 7, 7, 6, 6, 6, 6)};
  std::size_t i = headElements(t, n);
  if (i > 0) {
    axpyPair(s, _mm512_set1_pd(f[0]), t, kOneElement);
  }
  for (; i < n; i += kDoubles) {
    // Eight factors at a time, fewer at the end.
    const std::size_t count = n - i >= kDoubles ? kDoubles : n - i;
    const __m512d factors = _mm512_maskz_loadu_pd(firstLanes(count), f + i);
    prefetchAhead(f + i, 2 * sizeof(double));
    // Pairs with a constant mask, then a last single element.
    std::size_t p = 0;
    for (; 2 * p + 2 <= count; ++p) {
      axpyPair(s + i + 2 * p, permute(pairFactors[p], factors), t + i + 2 * p, kTwoElements);
    }
    if (2 * p < count) {
      axpyPair(s + i + 2 * p, permute(pairFactors[p], factors), t + i + 2 * p, kOneElement);
    }
  }
}

// Loops over ranges of more than this many bytes prefetch (see kPrefetchPairs); smaller ranges
// are in the caches here (1 MiB of L2 per core), where each prefetch only takes a load slot: up
// to 9 % of the dot loop's time at 64 KiB (measured).
constexpr std::size_t kPrefetchAboveBytes = std::size_t{1} << 20;

// True if n elements of bytesPerElement over all arrays make a range that prefetches.
constexpr bool prefetches(std::size_t n, std::size_t bytesPerElement) {
  return n > kPrefetchAboveBytes / bytesPerElement;
}

// d := ((s.x * F.x) + (s.y * F.y)) + (s.z * F.z), then t.c := t.c + d, for the elements that
// lanes cover; f holds F in each half. For the first and last elements of a range.
[[AXPY_AVX512F]] inline void dotPair(const Vec3* s, __m512d f, Vec3* t, __mmask8 lanes) {
  const __m512d products = mulMemory(lanes, &s->x, f);
  const __m512d dot =
      _mm512_add_pd(_mm512_add_pd(spread<0>(products), spread<1>(products)), spread<2>(products));
  _mm512_mask_storeu_pd(&t->x, lanes, addMemory(lanes, dot, &t->x));
}

// dotPair for four elements, with fewer lane-crossing permutes: interleaving the products of
// two pairs within 128-bit lanes puts x beside y for the sum of each element, and z in the
// other 128-bit lane of the same 256-bit half, which one swap brings beside it.
[[AXPY_AVX512F]] inline void dotQuad(const Vec3* s, __m512d f, Vec3* t) {
  const __m512d products01 = mulMemory(kTwoElements, &s[0].x, f);
  const __m512d products23 = mulMemory(kTwoElements, &s[2].x, f);
  // Per 256-bit half (elements 0 and 2, then 1 and 3): x0 x2 z0 z2, and y0 y2 0 0.
  const __m512d xz = _mm512_mask_unpacklo_pd(products01, 0xff, products01, products23);
  const __m512d y = _mm512_mask_unpackhi_pd(products01, 0xff, products01, products23);
  // d0 d2 in the low 128 bits of the first half, d1 d3 in those of the second.
  const __m512d dots =
      _mm512_add_pd(_mm512_add_pd(xz, y), _mm512_mask_permutex_pd(xz, 0xff, xz, 0x4e));
  _mm512_mask_storeu_pd(&t[0].x, kTwoElements, addMemory(kTwoElements, spread<0>(dots), &t[0].x));
  _mm512_mask_storeu_pd(&t[2].x, kTwoElements, addMemory(kTwoElements, spread<1>(dots), &t[2].x));
}

// The dot loop over n elements, f holding F in each half. The arrays advance past the elements
// done, n counting those left.
template <bool kPrefetch>
[[AXPY_AVX512F]] void dotLoop(const Vec3* s, __m512d f, Vec3* t, std::size_t n) {
  if (headElements(t, n) > 0) {
    dotPair(s++, f, t++, kOneElement);
    --n;
  }
  // Eight elements at a time: two quads, so that the loop's own instructions count less.
  for (; n >= 8; n -= 8, s += 8, t += 8) {
    if constexpr (kPrefetch) {
      for (std::size_t pair = 0; pair < 8; pair += 2) {
        prefetchAhead(s + pair, 2 * sizeof(Vec3));
        prefetchAhead(t + pair, 2 * sizeof(Vec3));
      }
    }
    dotQuad(s, f, t);
    dotQuad(s + 4, f, t + 4);
  }
  // The rest: a quad, pairs with a constant mask, then a last single element.
  if (n >= 4) {
    dotQuad(s, f, t);
    n -= 4, s += 4, t += 4;
  }
  for (; n >= 2; n -= 2, s += 2, t += 2) {
    dotPair(s, f, t, kTwoElements);
  }
  if (n > 0) {
    dotPair(s, f, t, kOneElement);
  }
}

// d := ((s[i].x * F.x) + (s[i].y * F.y)) + (s[i].z * F.z), then t[i].c := t[i].c + d for c in
// x, y, z and i < n.
[[AXPY_AVX512F]] void axpyVec3sDot(const Vec3* s, const Vec3& factor, Vec3* t, std::size_t n) {
  const __m512d f = permute(_mm512_set_epi64(3, 2, 1, 0, 3, 2, 1, 0),
                            _mm512_maskz_loadu_pd(kOneElement, &factor.x));
  if (prefetches(n, 2 * sizeof(Vec3))) {
    dotLoop<true>(s, f, t, n);
  } else {
    dotLoop<false>(s, f, t, n);
  }
}

// Column c of the matrices of a pair of elements, (M[0][c], M[1][c], M[2][c]) in each half,
// from their rows r01 = (row 0 | row 1) and r2b0 = (row 2 | next row 0), r12 = (next rows 1 | 2).
template <long long c>
[[AXPY_AVX512F]] inline __m512d column(__m512d r01, __m512d r2b0, __m512d r12) {
  const __m512d firstAndNext0 =
      _mm512_permutex2var_pd(r01, _mm512_set_epi64(0, 0, 0, 12 + c, 0, 8 + c, 4 + c, c), r2b0);
  return _mm512_mask_permutexvar_pd(firstAndNext0, 0x60,
                                    _mm512_set_epi64(0, 4 + c, c, 0, 0, 0, 0, 0), r12);
}

// t := t + M s for the elements that lanes cover, kTwoElements or kOneElement. For the first
// and last elements of a range.
[[AXPY_AVX512F]] inline void matrixPair(const Matrix3x3* m, const Vec3* s, Vec3* t,
                                        __mmask8 lanes) {
  const bool pair = lanes == kTwoElements;
  const double* rows = &m->m[0][0];
  const __m512d r01 = _mm512_maskz_loadu_pd(kTwoElements, rows);
  const __m512d r2b0 = _mm512_maskz_loadu_pd(lanes, rows + 8);
  const __m512d r12 = _mm512_maskz_loadu_pd(pair ? kTwoElements : 0, rows + 16);
  const __m512d source = _mm512_maskz_loadu_pd(lanes, &s->x);
  const __m512d sums =
      _mm512_add_pd(_mm512_add_pd(_mm512_mul_pd(column<0>(r01, r2b0, r12), spread<0>(source)),
                                  _mm512_mul_pd(column<1>(r01, r2b0, r12), spread<1>(source))),
                    _mm512_mul_pd(column<2>(r01, r2b0, r12), spread<2>(source)));
  _mm512_mask_storeu_pd(&t->x, lanes, addMemory(lanes, sums, &t->x));
}

// The source of the first element of v's pair, or of the second, in both halves.
[[AXPY_AVX512F]] inline __m512d firstOfPair(__m512d v) {
  return _mm512_mask_shuffle_f64x2(v, 0xff, v, v, 0x44);
}
[[AXPY_AVX512F]] inline __m512d secondOfPair(__m512d v) {
  return _mm512_mask_shuffle_f64x2(v, 0xff, v, v, 0xee);
}

// matrixPair for eight elements, with fewer permutes: each matrix row is multiplied by its
// source where it lies, the products of neighbouring rows are interleaved within 128-bit lanes
// to form a + b, and one two-vector permute per pair of elements gathers the six a + b into
// place, another the six c. Always inlined: GCC would otherwise call it for each octet, loading
// its constants afresh.
[[AXPY_AVX512F, gnu::always_inline]] inline void matrixOctet(const Matrix3x3* m, const Vec3* s,
                                                             Vec3* t) {
  const double* rows = &m->m[0][0];
  const __m512d s01 = _mm512_maskz_loadu_pd(kTwoElements, &s[0].x);
  const __m512d s23 = _mm512_maskz_loadu_pd(kTwoElements, &s[2].x);
  const __m512d s45 = _mm512_maskz_loadu_pd(kTwoElements, &s[4].x);
  const __m512d s67 = _mm512_maskz_loadu_pd(kTwoElements, &s[6].x);
  // The 24 rows, two per vector as they lie (element 0's rows 0 and 1, its row 2 and element
  // 1's row 0, element 1's rows 1 and 2, ...), each times its element's source: a, b, c, 0.
  const __m512d products[12] = {
      mulMemory(kTwoElements, rows, firstOfPair(s01)),
      mulMemory(kTwoElements, rows + 8, s01),
      mulMemory(kTwoElements, rows + 16, secondOfPair(s01)),
      mulMemory(kTwoElements, rows + 24, firstOfPair(s23)),
      mulMemory(kTwoElements, rows + 32, s23),
      mulMemory(kTwoElements, rows + 40, secondOfPair(s23)),
      mulMemory(kTwoElements, rows + 48, firstOfPair(s45)),
      mulMemory(kTwoElements, rows + 56, s45),
      mulMemory(kTwoElements, rows + 64, secondOfPair(s45)),
      mulMemory(kTwoElements, rows + 72, firstOfPair(s67)),
      mulMemory(kTwoElements, rows + 80, s67),
      mulMemory(kTwoElements, rows + 88, secondOfPair(s67)),
  };
  // Of product vectors 2k and 2k + 1: a + b of their first rows in lanes 0 and 1 of ab[k], of
  // their second rows in lanes 4 and 5; c of the same rows in lanes 2, 3, 6 and 7 of ac[k].
  __m512d ab[6];
  __m512d ac[6];
  for (std::size_t k = 0; k < 6; ++k) {
    const __m512d p = products[2 * k];
    const __m512d q = products[2 * k + 1];
    ac[k] = _mm512_mask_unpacklo_pd(p, 0xff, p, q);
    ab[k] = _mm512_add_pd(ac[k], _mm512_mask_unpackhi_pd(p, 0xff, p, q));
  }
  // Elements 0 and 1 take their rows from ab[0] and ab[1] (and ac), elements 2 and 3 from ab[1]
  // and ab[2], elements 4 to 7 likewise from ab[3] to ab[5]; a lane past 7 is one of the second
  // vector's. Each pair's rows 0, 1, 2 go in place of x, y, z.
  const __m512i abOfFirstPair = _mm512_set_epi64(0, 12, 8, 5, 0, 1, 4, 0);
  const __m512i cOfFirstPair = _mm512_set_epi64(0, 14, 10, 7, 0, 3, 6, 2);
  const __m512i abOfSecondPair = _mm512_set_epi64(0, 13, 9, 12, 0, 8, 5, 1);
  const __m512i cOfSecondPair = _mm512_set_epi64(0, 15, 11, 14, 0, 10, 7, 3);
  for (std::size_t pair = 0; pair < 4; ++pair) {
    const std::size_t k = pair / 2 * 3 + pair % 2;
    const bool second = pair % 2 == 1;
    const __m512d sumsAB =
        _mm512_permutex2var_pd(ab[k], second ? abOfSecondPair : abOfFirstPair, ab[k + 1]);
    const __m512d sumsC =
        _mm512_permutex2var_pd(ac[k], second ? cOfSecondPair : cOfFirstPair, ac[k + 1]);
    Vec3* target = t + 2 * pair;
    _mm512_mask_storeu_pd(&target->x, kTwoElements,
                          addMemory(kTwoElements, _mm512_add_pd(sumsAB, sumsC), &target->x));
  }
}

// The matrix loop over n elements. The arrays advance past the elements done, n counting those
// left.
template <bool kPrefetch>
[[AXPY_AVX512F]] void matrixLoop(const Matrix3x3* m, const Vec3* s, Vec3* t, std::size_t n) {
  if (headElements(t, n) > 0) {
    matrixPair(m++, s++, t++, kOneElement);
    --n;
  }
  for (; n >= 8; n -= 8, m += 8, s += 8, t += 8) {
    // Here rather than in matrixOctet: inlined as part of it, the prefetches were missing from
    // GCC 12's object code.
    if constexpr (kPrefetch) {
      for (std::size_t line = 0; line < 8 * sizeof(Matrix3x3); line += 64) {
        prefetchAhead(reinterpret_cast<const char*>(m) + line, 2 * sizeof(Matrix3x3));
      }
      for (std::size_t pair = 0; pair < 8; pair += 2) {
        prefetchAhead(s + pair, 2 * sizeof(Vec3));
        prefetchAhead(t + pair, 2 * sizeof(Vec3));
      }
    }
    matrixOctet(m, s, t);
  }
  // The rest: pairs with a constant mask, then a last single element.
  for (; n >= 2; n -= 2, m += 2, s += 2, t += 2) {
    matrixPair(m, s, t, kTwoElements);
  }
  if (n > 0) {
    matrixPair(m, s, t, kOneElement);
  }
}

// t[i] := t[i] + M[i] s[i]: row r of M times s, ((M[r][0] s.x) + (M[r][1] s.y)) + (M[r][2] s.z),
// added to component r, for i < n.
[[AXPY_AVX512F]] void axpyMatrixVec3s(const Matrix3x3* m, const Vec3* s, Vec3* t, std::size_t n) {
  if (prefetches(n, sizeof(Matrix3x3) + 2 * sizeof(Vec3))) {
    matrixLoop<true>(m, s, t, n);
  } else {
    matrixLoop<false>(m, s, t, n);
  }
}

}  // namespace
}  // namespace axpy::avx512
