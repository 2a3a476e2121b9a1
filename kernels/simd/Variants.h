// The variants of each optimised loop, one table per loop from the widest instruction set down
// to the plain loop, and the variant of each that this process uses, chosen once when the
// program or module is loaded. Both are defined in Variants.cpp of the loops library, which
// every binary that runs them links. A new instruction set gets a header beside Avx2.h and a
// row in each table it has a variant for; a loop without a variant for a set has no row for it.
#pragma once

#include <cstddef>
#include <span>

#include "Elements.h"
#include "simd/Variant.h"

namespace axpy::simd {

// t[i] := s[i] * f + t[i].
using RealsLoop = void (*)(const double* s, double f, double* t, std::size_t n);
// t[i].c := s[i].c * f + t[i].c.
using Vec3sLoop = void (*)(const Vec3* s, double f, Vec3* t, std::size_t n);
// t[i].c := s[i].c * f[i] + t[i].c.
using Vec3sPerElementLoop = void (*)(const double* f, const Vec3* s, Vec3* t, std::size_t n);
// t[i].c := t[i].c + (s[i] . F).
using Vec3sDotLoop = void (*)(const Vec3* s, const Vec3& factor, Vec3* t, std::size_t n);
// t[i] := t[i] + M[i] s[i].
using MatrixVec3sLoop = void (*)(const Matrix3x3* m, const Vec3* s, Vec3* t, std::size_t n);

// Each loop's table, widest first, ending in the plain row (a null loop).
extern const std::span<const Variant<RealsLoop>> kRealsLoops;
extern const std::span<const Variant<Vec3sLoop>> kVec3sLoops;
extern const std::span<const Variant<Vec3sPerElementLoop>> kVec3sPerElementLoops;
extern const std::span<const Variant<Vec3sDotLoop>> kVec3sDotLoops;
extern const std::span<const Variant<MatrixVec3sLoop>> kMatrixVec3sLoops;

// The row of each table that this process uses; its loop is null where that is the kernel's
// plain loop.
struct Chosen {
  Variant<RealsLoop> reals;
  Variant<Vec3sLoop> vec3s;
  Variant<Vec3sPerElementLoop> vec3sPerElement;
  Variant<Vec3sDotLoop> vec3sDot;
  Variant<MatrixVec3sLoop> matrixVec3s;
};

// Chosen in the loops library's static initialisation, before any kernel can run.
extern const Chosen chosen;

}  // namespace axpy::simd
