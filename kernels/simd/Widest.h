// The one place where a kernel picks an optimised loop: the widest variant of each loop that
// this processor runs, asked of the processor at run time, never taken from the build machine.
// Each list runs from the widest instruction set down to the narrowest; a new instruction set
// gets a header beside Avx2.h and a line at the top of each list that it has a variant for.
#pragma once

#include <cstddef>

#include "Elements.h"
#include "simd/Avx2.h"
#include "simd/Avx512.h"
#include "simd/Sse2.h"

namespace axpy::simd {

inline bool hasAvx2() { return __builtin_cpu_supports("avx2"); }
// The AVX-512 loops use AVX-512F alone; the check includes the system saving its registers.
inline bool hasAvx512() { return __builtin_cpu_supports("avx512f"); }

// t[i] := s[i] * f + t[i]. Null where no variant runs: the kernel then runs its plain loop.
using RealsLoop = void (*)(const double* s, double f, double* t, std::size_t n);
inline RealsLoop widestRealsLoop() {
  if (hasAvx512()) {
    return avx512::axpyReals;
  }
  if (hasAvx2()) {
    return avx2::axpyReals;
  }
  return nullptr;
}

// t[i].c := s[i].c * f + t[i].c.
using Vec3sLoop = void (*)(const Vec3* s, double f, Vec3* t, std::size_t n);
inline Vec3sLoop widestVec3sLoop() { return hasAvx512() ? avx512::axpyVec3s : sse2::axpyVec3s; }

// t[i].c := s[i].c * f[i] + t[i].c.
using Vec3sPerElementLoop = void (*)(const double* f, const Vec3* s, Vec3* t, std::size_t n);
inline Vec3sPerElementLoop widestVec3sPerElementLoop() {
  return hasAvx512() ? avx512::axpyVec3sPerElement : sse2::axpyVec3sPerElement;
}

// t[i].c := t[i].c + (s[i] . F).
using Vec3sDotLoop = void (*)(const Vec3* s, const Vec3& factor, Vec3* t, std::size_t n);
inline Vec3sDotLoop widestVec3sDotLoop() {
  return hasAvx512() ? avx512::axpyVec3sDot : sse2::axpyVec3sDot;
}

// t[i] := t[i] + M[i] s[i].
using MatrixVec3sLoop = void (*)(const Matrix3x3* m, const Vec3* s, Vec3* t, std::size_t n);
inline MatrixVec3sLoop widestMatrixVec3sLoop() {
  return hasAvx512() ? avx512::axpyMatrixVec3s : sse2::axpyMatrixVec3s;
}

}  // namespace axpy::simd
