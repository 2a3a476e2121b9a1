#include "zynlimit/LimitLoops.h"

namespace zynlimit {

// One clone per vector width, chosen by the loader from the processor; the compiler vectorises
// each. None enables fused multiply-add, and contraction is off.
#define ZYN_WIDEST_VECTORS [[gnu::target_clones("avx512f", "avx2", "default")]]

ZYN_WIDEST_VECTORS void limitReals(const double* __restrict s, double a, double* __restrict t,
                                   std::size_t doublesPerElement, std::size_t begin,
                                   std::size_t end) {
  for (std::size_t j = begin * doublesPerElement; j < end * doublesPerElement; ++j) {
    t[j] = s[j] * a + t[j];
  }
}

ZYN_WIDEST_VECTORS void limitPerElement(const double* __restrict f, const double* __restrict s,
                                        double* __restrict t, std::size_t begin, std::size_t end) {
  for (std::size_t i = begin; i < end; ++i) {
    for (std::size_t c = 0; c < 4; ++c) {
      t[4 * i + c] = s[4 * i + c] * f[i] + t[4 * i + c];
    }
  }
}

ZYN_WIDEST_VECTORS void limitMatrix(const double* __restrict m, const double* __restrict s,
                                    double* __restrict t, std::size_t begin, std::size_t end) {
  for (std::size_t i = begin; i < end; ++i) {
    for (std::size_t c = 0; c < 4; ++c) {
      const double column = (m[12 * i + c] + m[12 * i + 4 + c]) + m[12 * i + 8 + c];
      t[4 * i + c] = column * s[4 * i + c] + t[4 * i + c];
    }
  }
}

// The loader picks the clones in this order.
const char* limitVectorsName() {
  if (__builtin_cpu_supports("avx512f")) {
    return "AVX-512F";
  }
  return __builtin_cpu_supports("avx2") ? "AVX2" : "SSE2";
}

}  // namespace zynlimit
