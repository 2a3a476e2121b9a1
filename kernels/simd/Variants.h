// The variants of each optimised loop, one table per loop from the widest instruction set down
// to the plain loop, and the variant of each that this process uses, chosen once when the
// program or module is loaded. A new instruction set gets a header beside Avx2.h and a row in
// each table it has a variant for; a loop without a variant for a set has no row for it.
#pragma once

#include <cstddef>

#include "Elements.h"
#include "simd/Avx2.h"
#include "simd/Avx512.h"
#include "simd/Sse2.h"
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

namespace {

using IS = InstructionSet;

// clang-format off
inline constexpr Variant<RealsLoop> kRealsLoops[] = {
    {IS::kAvx512, hasAvx512, avx512::axpyReals},
    {IS::kAvx2,   hasAvx2,   avx2::axpyReals},
    {IS::kPlain,  always,    nullptr},
};
inline constexpr Variant<Vec3sLoop> kVec3sLoops[] = {
    {IS::kAvx512, hasAvx512, avx512::axpyVec3s},
    {IS::kAvx2,   hasAvx2,   avx2::axpyVec3s},
    {IS::kSse2,   hasSse2,   sse2::axpyVec3s},
    {IS::kPlain,  always,    nullptr},
};
inline constexpr Variant<Vec3sPerElementLoop> kVec3sPerElementLoops[] = {
    {IS::kAvx512, hasAvx512, avx512::axpyVec3sPerElement},
    {IS::kAvx2,   hasAvx2,   avx2::axpyVec3sPerElement},
    {IS::kSse2,   hasSse2,   sse2::axpyVec3sPerElement},
    {IS::kPlain,  always,    nullptr},
};
inline constexpr Variant<Vec3sDotLoop> kVec3sDotLoops[] = {
    {IS::kAvx512, hasAvx512, avx512::axpyVec3sDot},
    {IS::kAvx2,   hasAvx2,   avx2::axpyVec3sDot},
    {IS::kSse2,   hasSse2,   sse2::axpyVec3sDot},
    {IS::kPlain,  always,    nullptr},
};
inline constexpr Variant<MatrixVec3sLoop> kMatrixVec3sLoops[] = {
    {IS::kAvx512, hasAvx512, avx512::axpyMatrixVec3s},
    {IS::kAvx2,   hasAvx2,   avx2::axpyMatrixVec3s},
    {IS::kSse2,   hasSse2,   sse2::axpyMatrixVec3s},
    {IS::kPlain,  always,    nullptr},
};
// clang-format on

// The loop of each table that this process uses; null where that is the kernel's plain loop.
struct Loops {
  RealsLoop reals;
  Vec3sLoop vec3s;
  Vec3sPerElementLoop vec3sPerElement;
  Vec3sDotLoop vec3sDot;
  MatrixVec3sLoop matrixVec3s;
};

// Chosen in the static initialisation of the one file that includes the kernels, before any
// kernel can run.
const Loops chosen = {
    .reals = widest<kRealsLoops>().loop,
    .vec3s = widest<kVec3sLoops>().loop,
    .vec3sPerElement = widest<kVec3sPerElementLoops>().loop,
    .vec3sDot = widest<kVec3sDotLoops>().loop,
    .matrixVec3s = widest<kMatrixVec3sLoops>().loop,
};

}  // namespace
}  // namespace axpy::simd
