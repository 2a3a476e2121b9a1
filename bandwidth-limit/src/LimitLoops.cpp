/*
 * Runs three multiply-add loops over raw doubles, each written once as an inline body and compiled
 * three times, for AVX-512F, AVX2 and SSE2. Tables pair the compiled variants with their
 * instruction set and a test for it, and static initialisation picks one variant per table under a
 * common cap. The public functions then only forward through the stored pointers, so no call
 * checks the processor again. A static initialiser in another file must not call them, as it may
 * run before the pointers are set.
 */
#include "zynlimit/LimitLoops.h"

#include "simd/Variant.h"

#ifdef ZYNLIMIT_TEST_ISA_CAP
#include "simd/TestIsaCap.h"
#endif

namespace zynlimit {
namespace {

using axpy::simd::InstructionSet;
using axpy::simd::Variant;

// The loop bodies, which the compiler vectorises in the vectors of each variant below that
// inlines them. No variant enables fused multiply-add, and contraction is off.
[[gnu::always_inline]] inline void realsBody(const double* __restrict s, double a,
                                             double* __restrict t, std::size_t doublesPerElement,
                                             std::size_t begin, std::size_t end) {
  // Element bounds turn into bounds on doubles here: with 4 doubles per element, [2, 5) covers j =
  // 8 to 19.
  for (std::size_t j = begin * doublesPerElement; j < end * doublesPerElement; ++j) {
    t[j] = s[j] * a + t[j];
  }
}

[[gnu::always_inline]] inline void perElementBody(const double* __restrict f,
                                                  const double* __restrict s, double* __restrict t,
                                                  std::size_t begin, std::size_t end) {
  for (std::size_t i = begin; i < end; ++i) {
    // One factor serves four doubles: for i = 2, f[2] multiplies s[8] to s[11], and the products
    // are added to t[8] to t[11].
    for (std::size_t c = 0; c < 4; ++c) {
      t[4 * i + c] = s[4 * i + c] * f[i] + t[4 * i + c];
    }
  }
}

[[gnu::always_inline]] inline void matrixBody(const double* __restrict m,
                                              const double* __restrict s, double* __restrict t,
                                              std::size_t begin, std::size_t end) {
  for (std::size_t i = begin; i < end; ++i) {
    for (std::size_t c = 0; c < 4; ++c) {
      // For i = 1 and c = 2 this sums m[14], m[18] and m[22], and the sum then scales s[6] into
      // t[6]. The brackets fix the order of the additions, on which the rounding depends.
      const double column = (m[12 * i + c] + m[12 * i + 4 + c]) + m[12 * i + 8 + c];
      t[4 * i + c] = column * s[4 * i + c] + t[4 * i + c];
    }
  }
}

using RealsLoop = void (*)(const double*, double, double*, std::size_t, std::size_t, std::size_t);
using PerElementLoop = void (*)(const double*, const double*, double*, std::size_t, std::size_t);
using MatrixLoop = void (*)(const double*, const double*, double*, std::size_t, std::size_t);

// Each body in the vectors of each instruction set; SSE2 is what every x86-64 build has.
[[gnu::target("avx512f")]] void realsAvx512(const double* s, double a, double* t, std::size_t d,
                                            std::size_t begin, std::size_t end) {
  realsBody(s, a, t, d, begin, end);
}
[[gnu::target("avx2")]] void realsAvx2(const double* s, double a, double* t, std::size_t d,
                                       std::size_t begin, std::size_t end) {
  realsBody(s, a, t, d, begin, end);
}
// Without a target attribute this gets the instruction set the whole file is built for, so its
// name holds only while the build keeps to the x86-64 baseline.
void realsSse2(const double* s, double a, double* t, std::size_t d, std::size_t begin,
               std::size_t end) {
  realsBody(s, a, t, d, begin, end);
}
[[gnu::target("avx512f")]] void perElementAvx512(const double* f, const double* s, double* t,
                                                 std::size_t begin, std::size_t end) {
  perElementBody(f, s, t, begin, end);
}
[[gnu::target("avx2")]] void perElementAvx2(const double* f, const double* s, double* t,
                                            std::size_t begin, std::size_t end) {
  perElementBody(f, s, t, begin, end);
}
void perElementSse2(const double* f, const double* s, double* t, std::size_t begin,
                    std::size_t end) {
  perElementBody(f, s, t, begin, end);
}
[[gnu::target("avx512f")]] void matrixAvx512(const double* m, const double* s, double* t,
                                             std::size_t begin, std::size_t end) {
  matrixBody(m, s, t, begin, end);
}
[[gnu::target("avx2")]] void matrixAvx2(const double* m, const double* s, double* t,
                                        std::size_t begin, std::size_t end) {
  matrixBody(m, s, t, begin, end);
}
void matrixSse2(const double* m, const double* s, double* t, std::size_t begin, std::size_t end) {
  matrixBody(m, s, t, begin, end);
}

using IS = InstructionSet;
using axpy::simd::hasAvx2;
using axpy::simd::hasAvx512;
using axpy::simd::hasSse2;

// clang-format off
constexpr Variant<RealsLoop> kRealsLoops[] = {
    {IS::kAvx512, hasAvx512, realsAvx512},
    {IS::kAvx2,   hasAvx2,   realsAvx2},
    {IS::kSse2,   hasSse2,   realsSse2},
};
// A row's predicate must match the target attribute of its loop, because a variant run on a
// processor without its instructions would fault.
constexpr Variant<PerElementLoop> kPerElementLoops[] = {
    {IS::kAvx512, hasAvx512, perElementAvx512},
    {IS::kAvx2,   hasAvx2,   perElementAvx2},
    {IS::kSse2,   hasSse2,   perElementSse2},
};
constexpr Variant<MatrixLoop> kMatrixLoops[] = {
    {IS::kAvx512, hasAvx512, matrixAvx512},
    {IS::kAvx2,   hasAvx2,   matrixAvx2},
    {IS::kSse2,   hasSse2,   matrixSse2},
};
// clang-format on

// The widest vectors the loops may use: the processor alone decides, except in the test build,
// which takes the plugin module's test cap from its environment (a cap below SSE2 gives SSE2).
InstructionSet cap() {
#ifdef ZYNLIMIT_TEST_ISA_CAP
  return axpy::simd::testIsaCap();
#else
  // This is the widest set the tables list, so the cap rules out no row.
  return IS::kAvx512;
#endif
}

// Chosen once, when the program is loaded.
const Variant<RealsLoop> chosenReals = axpy::simd::widest(kRealsLoops, cap());
const PerElementLoop chosenPerElement = axpy::simd::widest(kPerElementLoops, cap()).loop;
const MatrixLoop chosenMatrix = axpy::simd::widest(kMatrixLoops, cap()).loop;

}  // namespace

// s and t need only the alignment of a double, but they must not overlap, since the loop body
// declares them __restrict.
void limitReals(const double* s, double a, double* t, std::size_t doublesPerElement,
                std::size_t begin, std::size_t end) {
  chosenReals.loop(s, a, t, doublesPerElement, begin, end);
}

// Writes t only within the given elements, so threads may run disjoint ranges of the same arrays
// at once.
void limitPerElement(const double* f, const double* s, double* t, std::size_t begin,
                     std::size_t end) {
  chosenPerElement(f, s, t, begin, end);
}

void limitMatrix(const double* m, const double* s, double* t, std::size_t begin, std::size_t end) {
  chosenMatrix(m, s, t, begin, end);
}

// The reals choice speaks for all three loops: their tables list the same sets with the same
// predicates and share one cap. A table with other rows would need its own name.
const char* limitVectorsName() { return axpy::simd::nameOf(chosenReals.set); }

}  // namespace zynlimit
