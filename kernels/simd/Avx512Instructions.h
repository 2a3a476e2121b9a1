// What the AVX-512 loops take from the processor: the intrinsics, the attribute that enables
// them on a function (AXPY_AVX512F), and two arithmetic instructions that read a masked memory
// operand themselves (mulMemory, addMemory), in inline asm. A test build that defines
// AXPY_AVX512_EMULATED takes the same names from its Avx512Emulation.h instead: portable code,
// with no target attribute, which runs on any x86-64 processor.
#pragma once

#ifdef AXPY_AVX512_EMULATED
#include "Avx512Emulation.h"
#else

#include <immintrin.h>

#include <cstddef>

#define AXPY_AVX512F gnu::target("avx512f")

namespace axpy::avx512 {
namespace {

// The 64 bytes that a 512-bit memory operand covers.
struct Lanes {
  double d[8];
};

// lanes ? f[j] * m[j] : 0, and lanes ? v[j] + m[j] : 0, with m read by the arithmetic
// instruction itself. GCC does not fold a masked load into the arithmetic that uses it, and the
// separate load instruction cost the dot and matrix loops about a fifth of their time in L1
// (measured). As with a masked load, the masked-off lanes of the operand are not read: the
// processor suppresses their access, faults included. x86 takes a memory operand second, so the
// products and the final sums have it second (F.c * s.c, s.c * M[r][c], d + t): the same bits as
// the plain loops' order for all inputs but two NaNs, whose payload the plain loops leave to the
// compiler as well (GCC forms their t.z + d as d + t.z).
[[AXPY_AVX512F]] inline __m512d mulMemory(__mmask8 lanes, const double* m, __m512d f) {
  __m512d product;
  asm("vmulpd %[m], %[f], %[product]%{%[lanes]%}%{z%}"
      : [product] "=v"(product)
      : [m] "m"(*reinterpret_cast<const Lanes*>(m)), [f] "v"(f), [lanes] "Yk"(lanes));
  return product;
}
[[AXPY_AVX512F]] inline __m512d addMemory(__mmask8 lanes, __m512d v, const double* m) {
  __m512d sum;
  asm("vaddpd %[m], %[v], %[sum]%{%[lanes]%}%{z%}"
      : [sum] "=v"(sum)
      : [m] "m"(*reinterpret_cast<const Lanes*>(m)), [v] "v"(v), [lanes] "Yk"(lanes));
  return sum;
}

}  // namespace
}  // namespace axpy::avx512

#endif
