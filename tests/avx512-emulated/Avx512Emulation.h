// The AVX-512F intrinsics that the AVX-512 loops use, in portable code for a test build of those
// loops (AXPY_AVX512_EMULATED), so that they run on a processor without AVX-512: SIMDe for most,
// and here what SIMDe 0.7.4 lacks, the masked loads and stores and the permute within 256-bit
// halves. Every load and store records the doubles it reads or writes in the access log; masked
// lanes are neither read nor recorded. mulMemory and addMemory, inline asm in the native build,
// are here a recorded masked load and the same masked arithmetic, on the same lanes and with the
// same operand order. No function carries a target attribute: GCC compiles them for the
// baseline processor.
#pragma once

#define SIMDE_ENABLE_NATIVE_ALIASES
#include <simde/x86/avx512.h>

#include <cstddef>
#include <cstring>

#include "AccessLog.h"

#define AXPY_AVX512F

// SIMDe names the mask type only where the compiler's own header does not.
#ifndef _AVX512FINTRIN_H_INCLUDED
using __mmask8 = simde__mmask8;
#endif

namespace zyntest::emulated {

// Lanes of a register of Width doubles, loaded from p where mask has their bit, else from
// fallback; each loaded double is recorded.
template <std::size_t Width, class Register>
Register maskedLoad(Register fallback, unsigned mask, const double* p) {
  double lanes[Width];
  std::memcpy(lanes, &fallback, sizeof lanes);
  for (std::size_t j = 0; j < Width; ++j) {
    if ((mask >> j & 1) != 0) {
      std::memcpy(&lanes[j], p + j, sizeof(double));
      accessLog().push_back({p + j, false});
    }
  }
  Register result;
  std::memcpy(&result, lanes, sizeof lanes);
  return result;
}

template <std::size_t Width, class Register>
void maskedStore(double* p, unsigned mask, Register v) {
  double lanes[Width];
  std::memcpy(lanes, &v, sizeof lanes);
  for (std::size_t j = 0; j < Width; ++j) {
    if ((mask >> j & 1) != 0) {
      std::memcpy(p + j, &lanes[j], sizeof(double));
      accessLog().push_back({p + j, true});
    }
  }
}

// Lane i of the result is lane control[2 (i mod 4) + 1 : 2 (i mod 4)] of a's 256-bit half.
inline simde__m512d permutex(simde__m512d a, int control) {
  double in[8], out[8];
  std::memcpy(in, &a, sizeof in);
  for (int i = 0; i < 8; ++i) {
    out[i] = in[(i & ~3) + (control >> (2 * (i & 3)) & 3)];
  }
  simde__m512d result;
  std::memcpy(&result, out, sizeof out);
  return result;
}

}  // namespace zyntest::emulated

#undef _mm512_loadu_pd
#undef _mm512_storeu_pd
#define _mm512_loadu_pd(p) \
  zyntest::emulated::maskedLoad<8>(simde_mm512_setzero_pd(), 0xffu, static_cast<const double*>(p))
#define _mm512_storeu_pd(p, v) \
  zyntest::emulated::maskedStore<8>(static_cast<double*>(p), 0xffu, (v))
#define _mm512_maskz_loadu_pd(k, p) \
  zyntest::emulated::maskedLoad<8>(simde_mm512_setzero_pd(), (k), static_cast<const double*>(p))
#define _mm512_mask_loadu_pd(src, k, p) \
  zyntest::emulated::maskedLoad<8>((src), (k), static_cast<const double*>(p))
#define _mm512_mask_storeu_pd(p, k, v) \
  zyntest::emulated::maskedStore<8>(static_cast<double*>(p), (k), (v))
#define _mm256_maskz_loadu_pd(k, p) \
  zyntest::emulated::maskedLoad<4>(simde_mm256_setzero_pd(), (k), static_cast<const double*>(p))
#define _mm256_mask_loadu_pd(src, k, p) \
  zyntest::emulated::maskedLoad<4>((src), (k), static_cast<const double*>(p))
#define _mm256_mask_storeu_pd(p, k, v) \
  zyntest::emulated::maskedStore<4>(static_cast<double*>(p), (k), (v))
#define _mm_maskz_loadu_pd(k, p) \
  zyntest::emulated::maskedLoad<2>(simde_mm_setzero_pd(), (k), static_cast<const double*>(p))
#define _mm_mask_loadu_pd(src, k, p) \
  zyntest::emulated::maskedLoad<2>((src), (k), static_cast<const double*>(p))
#define _mm_mask_storeu_pd(p, k, v) \
  zyntest::emulated::maskedStore<2>(static_cast<double*>(p), (k), (v))
// SIMDe has this one without the native name.
#define _mm512_mask_shuffle_f64x2(src, k, a, b, control) \
  simde_mm512_mask_shuffle_f64x2((src), (k), (a), (b), (control))
#define _mm512_permutex_pd(a, control) zyntest::emulated::permutex((a), (control))
#define _mm512_mask_permutex_pd(src, k, a, control) \
  simde_mm512_mask_mov_pd((src), (k), zyntest::emulated::permutex((a), (control)))

namespace axpy::avx512 {
namespace {

inline __m512d mulMemory(__mmask8 lanes, const double* m, __m512d f) {
  return _mm512_maskz_mul_pd(lanes, f, _mm512_maskz_loadu_pd(lanes, m));
}
inline __m512d addMemory(__mmask8 lanes, __m512d v, const double* m) {
  return _mm512_maskz_add_pd(lanes, v, _mm512_maskz_loadu_pd(lanes, m));
}

}  // namespace
}  // namespace axpy::avx512
