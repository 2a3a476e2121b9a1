/*
 * Adds one array of doubles to another in place, with one variant per vector width. Each variant
 * goes through the length in three stages that share the index j: four vectors at a time, then
 * single vectors, then addScalar for what is left. choose() picks the widest variant the processor
 * supports, and chosenLoop() keeps that answer for later calls.
 */
#include "AddLoops.h"

#include <immintrin.h>

namespace zynlimit {
namespace {

// Four vectors a step, so that loads, adds and stores of neighbouring vectors overlap.
constexpr std::size_t kUnroll = 4;

void addScalar(double* written, const double* read, std::size_t from, std::size_t length) {
  for (std::size_t j = from; j < length; ++j) {
    written[j] = written[j] + read[j];
  }
}

// With length 45 the first loop covers 0 to 31, the second 32 to 39, and addScalar the last five.
// The target attribute allows AVX-512F instructions here whatever the build's baseline is, so this
// may be called only after choose() has found them.
__attribute__((target("avx512f"))) void addAvx512(double* written, const double* read,
                                                  std::size_t length) {
  constexpr std::size_t kWidth = 8;
  std::size_t j = 0;
  for (; j + kUnroll * kWidth <= length; j += kUnroll * kWidth) {
    for (std::size_t u = 0; u < kUnroll; ++u) {
      double* w = written + j + u * kWidth;
      // The unaligned load and store forms put no alignment demand on either array.
      _mm512_storeu_pd(w,
                       _mm512_add_pd(_mm512_loadu_pd(w), _mm512_loadu_pd(read + j + u * kWidth)));
    }
  }
  for (; j + kWidth <= length; j += kWidth) {
    _mm512_storeu_pd(written + j,
                     _mm512_add_pd(_mm512_loadu_pd(written + j), _mm512_loadu_pd(read + j)));
  }
  addScalar(written, read, j, length);
}

__attribute__((target("avx2"))) void addAvx2(double* written, const double* read,
                                             std::size_t length) {
  constexpr std::size_t kWidth = 4;
  std::size_t j = 0;
  for (; j + kUnroll * kWidth <= length; j += kUnroll * kWidth) {
    for (std::size_t u = 0; u < kUnroll; ++u) {
      double* w = written + j + u * kWidth;
      _mm256_storeu_pd(w,
                       _mm256_add_pd(_mm256_loadu_pd(w), _mm256_loadu_pd(read + j + u * kWidth)));
    }
  }
  for (; j + kWidth <= length; j += kWidth) {
    _mm256_storeu_pd(written + j,
                     _mm256_add_pd(_mm256_loadu_pd(written + j), _mm256_loadu_pd(read + j)));
  }
  addScalar(written, read, j, length);
}

void addSse2(double* written, const double* read, std::size_t length) {
  constexpr std::size_t kWidth = 2;
  std::size_t j = 0;
  for (; j + kUnroll * kWidth <= length; j += kUnroll * kWidth) {
    for (std::size_t u = 0; u < kUnroll; ++u) {
      double* w = written + j + u * kWidth;
      _mm_storeu_pd(w, _mm_add_pd(_mm_loadu_pd(w), _mm_loadu_pd(read + j + u * kWidth)));
    }
  }
  for (; j + kWidth <= length; j += kWidth) {
    _mm_storeu_pd(written + j, _mm_add_pd(_mm_loadu_pd(written + j), _mm_loadu_pd(read + j)));
  }
  addScalar(written, read, j, length);
}

ChosenLoop choose() {
  // Widest first: processors with AVX-512F report AVX2 as well, so the reverse order would never
  // get here.
  if (__builtin_cpu_supports("avx512f")) {
    return {addAvx512, "AVX-512F"};
  }
  if (__builtin_cpu_supports("avx2")) {
    return {addAvx2, "AVX2"};
  }
  return {addSse2, "SSE2"};
}

}  // namespace

const ChosenLoop& chosenLoop() {
  // C++ runs this initialisation once, even when several threads make the first call together.
  static const ChosenLoop loop = choose();
  return loop;
}

}  // namespace zynlimit
