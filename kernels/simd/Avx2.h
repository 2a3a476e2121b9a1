// The optimised loops that use AVX2, for processors that have it (see Variants.h). Each
// component is rounded as in the plain loops, in their order, the product first and then the
// sum with the target; -ffp-contract=off, which every target compiling kernel code has, keeps
// GCC from fusing them. A 256-bit vector holds one padded Vec3 element: it is loaded masked to
// x, y and z (masked-off lanes are neither read nor fault) or as one 16-byte and one 8-byte
// load, and stored as one 16-byte and one 8-byte store, so the fourth double of a Vec3 is never
// touched. Every element is loaded in full before it is stored, so all reads of an element come
// before its first write. Callers guarantee what Overlap.h tests. The matrix loop has no AVX2
// form: the SSE2 one, which needs no horizontal sums, was the faster (measured).
#pragma once

#include <immintrin.h>

#include <cstddef>
#include <cstdint>

#include "Elements.h"

namespace axpy::avx2 {
namespace {

// t[i] := s[i] * f + t[i] for i < n. Every vector is loaded in full before it is stored, so
// identical s and t read each element before it is written.
[[gnu::target("avx2")]] void axpyReals(const double* s, double f, double* t, std::size_t n) {
  constexpr std::size_t kWidth = 4;
  constexpr std::size_t kUnroll = 4;
  constexpr std::size_t kStep = kWidth * kUnroll;
  const __m256d factor = _mm256_set1_pd(f);
  // Head, one at a time, up to t's next 32-byte boundary: no store of the vector loop then
  // crosses a cache line, which costs a 256-bit store twice.
  const std::size_t head = (32 - reinterpret_cast<std::uintptr_t>(t) % 32) % 32 / sizeof(double);
  std::size_t i = 0;
  for (; i < head && i < n; ++i) {
    t[i] = s[i] * f + t[i];
  }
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

// How a loop loads x, y and z of a Vec3, with 0 in the fourth lane: masked
// (vmaskmovpd, whose masked-off lane is not read), the fewest instructions where the data are
// in the caches; or as one 16-byte and one 8-byte load, which the hardware prefetchers follow.
// From memory the masked loads were the slower on AMD Zen 5, with software prefetches or
// without (measured).
enum class Loads { kMasked, kSplit };

template <Loads kLoads>
[[gnu::target("avx2")]] inline __m256d loadXYZ(const double* v) {
  if constexpr (kLoads == Loads::kMasked) {
    return _mm256_maskload_pd(v, _mm256_set_epi64x(0, -1, -1, -1));
  } else {
    return _mm256_insertf128_pd(_mm256_castpd128_pd256(_mm_loadu_pd(v)), _mm_load_sd(v + 2), 1);
  }
}

// Ranges of more than this many bytes over all arrays are taken to come from memory (half the
// 32 MiB L3 of the processors measured): their loops use split loads. In L2 and L3 the masked
// loads were the faster (measured).
constexpr std::size_t kSplitLoadsAboveBytes = std::size_t{16} << 20;

// Runs loop<Loads::kSplit>() for n elements of bytesPerElement over all arrays beyond the
// caches, loop<Loads::kMasked>() otherwise.
template <class Loop>
[[gnu::target("avx2"), gnu::always_inline]] inline void byRangeSize(std::size_t n,
                                                                    std::size_t bytesPerElement,
                                                                    Loop loop) {
  if (n > kSplitLoadsAboveBytes / bytesPerElement) {
    loop.template operator()<Loads::kSplit>();
  } else {
    loop.template operator()<Loads::kMasked>();
  }
}

// Writes the first three lanes of xyz to x, y and z of v. A masked store (vmaskmovpd) would be
// one instruction, but it is microcoded on AMD Zen 1 to 3, the AVX2 processors this loop is for.
[[gnu::target("avx2")]] inline void storeXYZ(Vec3& v, __m256d xyz) {
  _mm_storeu_pd(&v.x, _mm256_castpd256_pd128(xyz));
  _mm_store_sd(&v.z, _mm256_extractf128_pd(xyz, 1));
}

// t := s * f + t for x, y and z; f holds the factor in every lane.
template <Loads kLoads>
[[gnu::target("avx2")]] inline void axpyVec3(const Vec3& s, __m256d f, Vec3& t) {
  const __m256d product = _mm256_mul_pd(loadXYZ<kLoads>(&s.x), f);
  storeXYZ(t, _mm256_add_pd(product, loadXYZ<kLoads>(&t.x)));
}

// t[i].c := s[i].c * f + t[i].c for c in x, y, z and i < n.
[[gnu::target("avx2")]] void axpyVec3s(const Vec3* s, double f, Vec3* t, std::size_t n) {
  const __m256d factor = _mm256_set1_pd(f);
  byRangeSize(
      n, 2 * sizeof(Vec3), [&]<Loads kLoads>() __attribute__((target("avx2"))) {
        for (std::size_t i = 0; i < n; ++i) {
          axpyVec3<kLoads>(s[i], factor, t[i]);
        }
      });
}

// t[i].c := s[i].c * f[i] + t[i].c for c in x, y, z and i < n.
[[gnu::target("avx2")]] void axpyVec3sPerElement(const double* f, const Vec3* s, Vec3* t,
                                                 std::size_t n) {
  byRangeSize(
      n, sizeof(double) + 2 * sizeof(Vec3), [&]<Loads kLoads>() __attribute__((target("avx2"))) {
        for (std::size_t i = 0; i < n; ++i) {
          axpyVec3<kLoads>(s[i], _mm256_broadcast_sd(f + i), t[i]);
        }
      });
}

// The products of x, y and z at v with those of f, whose fourth lane holds -0: the fourth lane
// of the result is then -0, and adding it to a sum leaves the sum's bits as they are, -0 too.
template <Loads kLoads>
[[gnu::target("avx2")]] inline __m256d products(const double* v, __m256d f) {
  return _mm256_mul_pd(loadXYZ<kLoads>(v), f);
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
template <Loads kLoads>
[[gnu::target("avx2")]] inline void addToXYZ(Vec3& t, __m256d d) {
  storeXYZ(t, _mm256_add_pd(loadXYZ<kLoads>(&t.x), d));
}

// d := ((s[i].x * F.x) + (s[i].y * F.y)) + (s[i].z * F.z), then t[i].c := t[i].c + d for c in
// x, y, z and i < n. Four elements at a time share the horizontal sums.
[[gnu::target("avx2")]] void axpyVec3sDot(const Vec3* s, const Vec3& factor, Vec3* t,
                                          std::size_t n) {
  const __m256d f = _mm256_blend_pd(loadXYZ<Loads::kMasked>(&factor.x), _mm256_set1_pd(-0.0), 0x8);
  byRangeSize(
      n, 2 * sizeof(Vec3), [&]<Loads kLoads>() __attribute__((target("avx2"))) {
        std::size_t i = 0;
        for (; i + 4 <= n; i += 4) {
          const __m256d dots =
              rowSums(products<kLoads>(&s[i].x, f), products<kLoads>(&s[i + 1].x, f),
                      products<kLoads>(&s[i + 2].x, f), products<kLoads>(&s[i + 3].x, f));
          const __m256d dots01 = _mm256_permute2f128_pd(dots, dots, 0x00);
          const __m256d dots23 = _mm256_permute2f128_pd(dots, dots, 0x11);
          addToXYZ<kLoads>(t[i], _mm256_permute_pd(dots01, 0x0));
          addToXYZ<kLoads>(t[i + 1], _mm256_permute_pd(dots01, 0xf));
          addToXYZ<kLoads>(t[i + 2], _mm256_permute_pd(dots23, 0x0));
          addToXYZ<kLoads>(t[i + 3], _mm256_permute_pd(dots23, 0xf));
        }
        // The rest one at a time, the same sum in every lane.
        for (; i < n; ++i) {
          const __m256d p = products<kLoads>(&s[i].x, f);
          addToXYZ<kLoads>(t[i], rowSums(p, p, p, p));
        }
      });
}

}  // namespace
}  // namespace axpy::avx2
