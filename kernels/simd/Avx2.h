// The optimised loops that use AVX2, for processors that have it (see Variants.h). AVX2 is
// enabled without FMA, so nothing can be fused: each element is rounded as in the plain loop,
// the product first and then the sum with the target. Callers guarantee what Overlap.h tests.
#pragma once

#include <immintrin.h>

#include <cstddef>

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

}  // namespace
}  // namespace axpy::avx2
