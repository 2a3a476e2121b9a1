// t[i] := s[i] * f + t[i] for i < n with AVX2, for processors that have it (hasAvx2). Each
// element is rounded as in the plain loop, the product first and then the sum with t[i]; AVX2
// is enabled without FMA, so nothing can be fused. The caller guarantees that s and t are the
// same elements or lie apart; f is passed by value because nothing in t can change it.
#pragma once

#include <immintrin.h>

#include <cstddef>

namespace axpy {
namespace {

inline bool hasAvx2() { return __builtin_cpu_supports("avx2"); }

// Every vector is loaded in full before it is stored, so identical s and t read each element
// before it is written.
[[gnu::target("avx2")]] void axpyRealsAvx2(const double* s, double f, double* t, std::size_t n) {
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
}  // namespace axpy
