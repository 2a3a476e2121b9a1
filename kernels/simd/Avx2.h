// The optimised loops that use AVX2, for processors that have it (see Variants.h). Each
// component is rounded as in the plain loops, in their order, the product first and then the
// sum with the target. A 256-bit vector holds one padded Vec3 element or one matrix row: it is
// loaded masked to x, y and z (masked-off lanes are neither read nor fault) and stored as one
// 16-byte and one 8-byte store, so the fourth double of a Vec3 or of a matrix row is never
// touched. Every element is loaded in full before it is stored, so all reads of an element come
// before its first write. Callers guarantee what Overlap.h tests.
#pragma once

#include <immintrin.h>

#include <cstddef>

#include "Elements.h"

namespace axpy::avx2 {
namespace {

// t[i] := s[i] * f + t[i] for i < n. Every vector is loaded in full before it is stored, so
// identical s and t read each element before it is written.
[[gnu::target("avx2")]] void axpyReals(const double* s, double f, double* t, std::size_t n) {
  constexpr std::size_t kWidth = 4;
  constexpr std::size_t kUnroll = 2;
  constexpr std::size_t kStep = kWidth * kUnroll;
  const __m256d factor = _mm256_set1_pd(f);
  std::size_t i = 0;
  // Vector loop: kUnroll independent vectors per step.
  for (; i + kStep <= n; i += kStep) {
    for (std::size_t u = i; u < i + kStep; u += kWidth) {
      const __m256d product = _mm256_mul_pd(_mm256_loadu_pd(s + u), factor);
      _mm256_storeu_pd(t + u, _mm256_add_pd(product, _mm256_loadu_pd(t + u)));
    }
  }
  // Scalar remainder.
  for (; i < n; ++i) {
    t[i] = s[i] * f + t[i];
  }
}

// x, y and z of v, and 0 in the fourth lane, which is not read.
[[gnu::target("avx2")]] inline __m256d loadXYZ(const Vec3& v) {
  return _mm256_maskload_pd(&v.x, _mm256_set_epi64x(0, -1, -1, -1));
}

// Writes the first three lanes of xyz to x, y and z of v. A masked store (vmaskmovpd) would be
// one instruction, but it is microcoded on AMD Zen 1 to 3, the AVX2 processors this loop is for.
[[gnu::target("avx2")]] inline void storeXYZ(Vec3& v, __m256d xyz) {
  _mm_storeu_pd(&v.x, _mm256_castpd256_pd128(xyz));
  _mm_store_sd(&v.z, _mm256_extractf128_pd(xyz, 1));
}

// t := s * f + t for x, y and z; f holds the factor in every lane.
[[gnu::target("avx2")]] inline void axpyVec3(const Vec3& s, __m256d f, Vec3& t) {
  const __m256d product = _mm256_mul_pd(loadXYZ(s), f);
  storeXYZ(t, _mm256_add_pd(product, loadXYZ(t)));
}

// Masked loads of lines that are not in the caches run at about half the memory bandwidth of
// plain loads on AMD Zen 5 (measured) unless the lines are prefetched, so loops over large
// ranges prefetch each array this many elements ahead. A prefetch never faults.
constexpr std::size_t kPrefetchElements = 16;

// Elements per block of a walk: its prefetches cover the lines of one block of each array.
constexpr std::size_t kBlock = 8;

// Prefetches the lines of the block kPrefetchElements elements past first.
template <class Element>
inline void prefetchBlock(const Element* first) {
  const char* ahead = reinterpret_cast<const char*>(first + kPrefetchElements);
  for (std::size_t line = 0; line < kBlock * sizeof(Element); line += 64) {
    _mm_prefetch(ahead + line, _MM_HINT_T0);
  }
}

// Ranges of more than this many bytes over all arrays prefetch; smaller ones are in the caches,
// where each prefetch only takes a load slot.
constexpr std::size_t kPrefetchAboveBytes = std::size_t{1} << 20;

// Runs group(i) for i = 0, kGroup, 2 kGroup, ... while a whole group fits in n, then one(i) for
// the rest, in ascending order; with kPrefetch each block first prefetches the arrays ahead.
template <bool kPrefetch, std::size_t kGroup, class Group, class One, class... Arrays>
[[gnu::target("avx2"), gnu::always_inline]] inline void walk(std::size_t n, Group group, One one,
                                                             const Arrays*... arrays) {
  static_assert(kBlock % kGroup == 0);
  std::size_t i = 0;
  for (; i + kBlock <= n; i += kBlock) {
    if constexpr (kPrefetch) {
      (prefetchBlock(arrays + i), ...);
    }
    for (std::size_t u = i; u < i + kBlock; u += kGroup) {
      group(u);
    }
  }
  for (; i + kGroup <= n; i += kGroup) {
    group(i);
  }
  for (; i < n; ++i) {
    one(i);
  }
}

// walk over n elements of arrays, prefetching if the range is large.
template <std::size_t kGroup, class Group, class One, class... Arrays>
[[gnu::target("avx2"), gnu::always_inline]] inline void walkAll(std::size_t n, Group group, One one,
                                                                const Arrays*... arrays) {
  if (n > kPrefetchAboveBytes / (sizeof(Arrays) + ...)) {
    walk<true, kGroup>(n, group, one, arrays...);
  } else {
    walk<false, kGroup>(n, group, one, arrays...);
  }
}

// t[i].c := s[i].c * f + t[i].c for c in x, y, z and i < n.
[[gnu::target("avx2")]] void axpyVec3s(const Vec3* s, double f, Vec3* t, std::size_t n) {
  const __m256d factor = _mm256_set1_pd(f);
  const auto one = [&](std::size_t i) __attribute__((target("avx2"), always_inline)) {
    axpyVec3(s[i], factor, t[i]);
  };
  walkAll<1>(n, one, one, s, static_cast<const Vec3*>(t));
}

// t[i].c := s[i].c * f[i] + t[i].c for c in x, y, z and i < n.
[[gnu::target("avx2")]] void axpyVec3sPerElement(const double* f, const Vec3* s, Vec3* t,
                                                 std::size_t n) {
  const auto one = [&](std::size_t i) __attribute__((target("avx2"), always_inline)) {
    axpyVec3(s[i], _mm256_broadcast_sd(f + i), t[i]);
  };
  walkAll<1>(n, one, one, f, s, static_cast<const Vec3*>(t));
}

// The products of x, y and z of v with those of f, whose fourth lane holds -0: the fourth lane
// of the result is then -0, and adding it to a sum leaves the sum's bits as they are, -0 too.
[[gnu::target("avx2")]] inline __m256d products(const double* v, __m256d f) {
  return _mm256_mul_pd(_mm256_maskload_pd(v, _mm256_set_epi64x(0, -1, -1, -1)), f);
}

// Of four vectors of products a, b, c, -0 (as products() makes them): (a + b) + c of each, in
// lanes 0 to 3.
[[gnu::target("avx2")]] inline __m256d rowSums(__m256d p0, __m256d p1, __m256d p2, __m256d p3) {
  // a + b of p0 and p1, then c + -0 of both, likewise of p2 and p3.
  const __m256d sums01 = _mm256_hadd_pd(p0, p1);
  const __m256d sums23 = _mm256_hadd_pd(p2, p3);
  return _mm256_add_pd(_mm256_permute2f128_pd(sums01, sums23, 0x20),
                       _mm256_permute2f128_pd(sums01, sums23, 0x31));
}

// t.c := t.c + d for c in x, y, z, with d in every lane.
[[gnu::target("avx2")]] inline void addToXYZ(Vec3& t, __m256d d) {
  storeXYZ(t, _mm256_add_pd(loadXYZ(t), d));
}

// d := ((s[i].x * F.x) + (s[i].y * F.y)) + (s[i].z * F.z), then t[i].c := t[i].c + d for c in
// x, y, z and i < n. Four elements at a time share the horizontal sums.
[[gnu::target("avx2")]] void axpyVec3sDot(const Vec3* s, const Vec3& factor, Vec3* t,
                                          std::size_t n) {
  const __m256d f = _mm256_blend_pd(loadXYZ(factor), _mm256_set1_pd(-0.0), 0x8);
  const auto four = [&](std::size_t i) __attribute__((target("avx2"), always_inline)) {
    const __m256d dots = rowSums(products(&s[i].x, f), products(&s[i + 1].x, f),
                                 products(&s[i + 2].x, f), products(&s[i + 3].x, f));
    const __m256d dots01 = _mm256_permute2f128_pd(dots, dots, 0x00);
    const __m256d dots23 = _mm256_permute2f128_pd(dots, dots, 0x11);
    addToXYZ(t[i], _mm256_permute_pd(dots01, 0x0));
    addToXYZ(t[i + 1], _mm256_permute_pd(dots01, 0xf));
    addToXYZ(t[i + 2], _mm256_permute_pd(dots23, 0x0));
    addToXYZ(t[i + 3], _mm256_permute_pd(dots23, 0xf));
  };
  // The same sum in every lane.
  const auto one = [&](std::size_t i) __attribute__((target("avx2"), always_inline)) {
    const __m256d p = products(&s[i].x, f);
    addToXYZ(t[i], rowSums(p, p, p, p));
  };
  walkAll<4>(n, four, one, s, static_cast<const Vec3*>(t));
}

// t[i] := t[i] + M[i] s[i] for i < n: row r of M times s, ((M[r][0] s.x) + (M[r][1] s.y)) +
// (M[r][2] s.z), added to component r.
[[gnu::target("avx2")]] void axpyMatrixVec3s(const Matrix3x3* m, const Vec3* s, Vec3* t,
                                             std::size_t n) {
  const __m256d negativeZero = _mm256_set1_pd(-0.0);
  const auto one = [&](std::size_t i) __attribute__((target("avx2"), always_inline)) {
    const double(&row)[3][4] = m[i].m;
    // The source with -0 in its fourth lane, as products() needs it of one operand.
    const __m256d source = _mm256_blend_pd(loadXYZ(s[i]), negativeZero, 0x8);
    const __m256d row2 = products(row[2], source);
    const __m256d sums = rowSums(products(row[0], source), products(row[1], source), row2, row2);
    storeXYZ(t[i], _mm256_add_pd(loadXYZ(t[i]), sums));
  };
  walkAll<1>(n, one, one, m, s, static_cast<const Vec3*>(t));
}

}  // namespace
}  // namespace axpy::avx2
