/*
 * Holds one table of compiled variants for each of five loops and picks a row of each as the
 * library's static objects are initialised. A row joins an instruction set, a check that the
 * processor has it, and the loop to call. The tables stay private to this file and are exported as
 * spans, while chosen copies the picked rows, so later readers ask the processor nothing.
 */
#include "simd/Variants.h"

#include "simd/Avx2.h"
#include "simd/Avx512.h"
#include "simd/Sse2.h"

#ifdef AXPY_TEST_ISA_CAP
#include "simd/TestIsaCap.h"
#endif

namespace axpy::simd {
namespace {

using IS = InstructionSet;

// clang-format off
constexpr Variant<RealsLoop> kRealsRows[] = {
    {IS::kAvx512, hasAvx512, avx512::axpyReals},
    {IS::kAvx2,   hasAvx2,   avx2::axpyReals},
    {IS::kPlain,  always,    nullptr},
};
constexpr Variant<Vec3sLoop> kVec3sRows[] = {
    {IS::kAvx512, hasAvx512, avx512::axpyVec3s},
    {IS::kAvx2,   hasAvx2,   avx2::axpyVec3s},
    {IS::kSse2,   hasSse2,   sse2::axpyVec3s},
    {IS::kPlain,  always,    nullptr},
};
constexpr Variant<Vec3sPerElementLoop> kVec3sPerElementRows[] = {
    {IS::kAvx512, hasAvx512, avx512::axpyVec3sPerElement},
    {IS::kAvx2,   hasAvx2,   avx2::axpyVec3sPerElement},
    {IS::kSse2,   hasSse2,   sse2::axpyVec3sPerElement},
    {IS::kPlain,  always,    nullptr},
};
constexpr Variant<Vec3sDotLoop> kVec3sDotRows[] = {
    {IS::kAvx512, hasAvx512, avx512::axpyVec3sDot},
    {IS::kAvx2,   hasAvx2,   avx2::axpyVec3sDot},
    {IS::kSse2,   hasSse2,   sse2::axpyVec3sDot},
    {IS::kPlain,  always,    nullptr},
};
// With no AVX2 row, a processor that has AVX2 but not AVX-512 comes to the SSE2 row next. Keep the
// plain row last, as its check holds on every processor.
constexpr Variant<MatrixVec3sLoop> kMatrixVec3sRows[] = {
    {IS::kAvx512, hasAvx512, avx512::axpyMatrixVec3s},
    {IS::kSse2,   hasSse2,   sse2::axpyMatrixVec3s},
    {IS::kPlain,  always,    nullptr},
};
// clang-format on

// The widest instruction set a process may use: the processor alone decides, except in the test
// build, which takes a cap from its environment.
InstructionSet cap() {
#ifdef AXPY_TEST_ISA_CAP
  return testIsaCap();
#else
  // The top set any table names, so this cap rules out no row.
  return IS::kAvx512;
#endif
}

}  // namespace

// A const at namespace scope is local to its file unless declared extern first, so these spans are
// visible to other files only through the declarations in Variants.h.
const std::span<const Variant<RealsLoop>> kRealsLoops = kRealsRows;
const std::span<const Variant<Vec3sLoop>> kVec3sLoops = kVec3sRows;
const std::span<const Variant<Vec3sPerElementLoop>> kVec3sPerElementLoops = kVec3sPerElementRows;
const std::span<const Variant<Vec3sDotLoop>> kVec3sDotLoops = kVec3sDotRows;
const std::span<const Variant<MatrixVec3sLoop>> kMatrixVec3sLoops = kMatrixVec3sRows;

// The rows are constexpr and so are ready before this initialiser runs. Designated initialisers
// must keep the member order of Chosen.
const Chosen chosen = {
    .reals = widest(kRealsRows, cap()),
    .vec3s = widest(kVec3sRows, cap()),
    .vec3sPerElement = widest(kVec3sPerElementRows, cap()),
    .vec3sDot = widest(kVec3sDotRows, cap()),
    .matrixVec3s = widest(kMatrixVec3sRows, cap()),
};

}  // namespace axpy::simd
