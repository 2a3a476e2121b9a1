// Every optimised loop variant of the loop tables, forced one at a time and compared bit for
// bit with the oracle's plain model of the loop it stands in for: sizes around the vector
// widths, misaligned starts, source and target in the same storage, a factor read from the
// source's storage. The fourth doubles of Vec3 elements and matrix rows keep their bits; arrays
// are placed so that their last fourth double, or the storage before element 0, lies on an
// unreadable page, and so is the dot factor's fourth double, so that a loop reading them dies.
// A variant that this processor cannot run is skipped.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <limits>
#include <ostream>
#include <random>
#include <span>
#include <string>
#include <vector>

#include "GuardedStorage.h"
#include "PlainModels.h"
#include "SpecialValues.h"
#include "simd/Variants.h"

// Names a variant in test output; GoogleTest finds it beside the row type.
namespace axpy::simd {
template <class Loop>
void PrintTo(const Variant<Loop>& variant, std::ostream* out) {
  *out << nameOf(variant.set);
}
}  // namespace axpy::simd

namespace {

using axpy::Matrix3x3;
using axpy::Vec3;
namespace simd = axpy::simd;

using simd::Variant;

// The optimised rows of a loop's table, the ones the kernels use: the plain row stands for the
// kernel's own loop, which the kernel tests cover.
template <class Loop>
std::vector<Variant<Loop>> optimisedRows(std::span<const Variant<Loop>> table) {
  std::vector<Variant<Loop>> rows;
  std::copy_if(table.begin(), table.end(), std::back_inserter(rows),
               [](const Variant<Loop>& row) { return row.loop != nullptr; });
  return rows;
}

// Raw arrays as the plain model's memory.
struct Pointers {
  using Value = double;

  const void* source;
  const void* factor;
  void* target;

  double read(zyntest::Operand operand, std::size_t d) const {
    switch (operand) {
      case zyntest::Operand::Source:
        return static_cast<const double*>(source)[d];
      case zyntest::Operand::Target:
        return static_cast<const double*>(target)[d];
      case zyntest::Operand::Factor:
        break;
    }
    return static_cast<const double*>(factor)[d];
  }
  void write(std::size_t d, double value) { static_cast<double*>(target)[d] = value; }
};

// The plain model of the kernel whose loop a table holds, over n elements from the first.
void runModel(const char* implementation, Pointers arrays, std::size_t n) {
  zyntest::ModelCall call{0, static_cast<std::uint32_t>(n)};
  zyntest::runPlainLoop(zyntest::catalogued(implementation), arrays, call);
}

void plainReals(const double* s, double f, double* t, std::size_t n) {
  runModel("REALn__REAL_REALn", {s, &f, t}, n);
}
void plainVec3s(const Vec3* s, double f, Vec3* t, std::size_t n) {
  runModel("REAL3n_REAL_REAL3n", {s, &f, t}, n);
}
void plainVec3sPerElement(const double* f, const Vec3* s, Vec3* t, std::size_t n) {
  runModel("REAL3n_REAL_REAL3", {s, f, t}, n);
}
void plainVec3sDot(const Vec3* s, const Vec3& factor, Vec3* t, std::size_t n) {
  runModel("REAL3n_REAL3_REAL3n", {s, &factor, t}, n);
}
void plainMatrixVec3s(const Matrix3x3* m, const Vec3* s, Vec3* t, std::size_t n) {
  runModel("REAL3n_3x3n_REAL3n", {s, m, t}, n);
}

// Doubles that test rounding and special cases: mostly ordinary values, with the oracle's
// special numbers among them. The only NaNs that arithmetic on them makes are the default NaN,
// whatever the operand order.
class Values {
 public:
  explicit Values(unsigned seed) : m_random(seed) {}

  double next() {
    constexpr std::size_t kCount = std::size(zyntest::kSpecialNumbers);
    const std::uint64_t pick = m_random() % (4 * kCount);
    if (pick < kCount) {
      return zyntest::kSpecialNumbers[pick];
    }
    return std::uniform_real_distribution<double>(-4.0, 4.0)(m_random);
  }

  void fill(double* first, std::size_t count) {
    std::generate(first, first + count, [this] { return next(); });
  }

 private:
  std::mt19937_64 m_random;
};

// The fourth doubles: a signalling NaN per position (elementPadding).
using zyntest::elementPadding;

// Doubles for reals, Vec3 elements or matrices, starting shift doubles past a 64-byte
// boundary, with a few doubles of storage before and after; for Vec3 elements and matrices
// every fourth double is a padding NaN.
class Padded {
 public:
  enum class Fourth { IsValue, IsPadding };

  Padded(std::size_t doubles, std::size_t shift, Values& values, Fourth fourth = Fourth::IsPadding)
      : m_storage(doubles + shift + 16) {
    const auto address = reinterpret_cast<std::uintptr_t>(m_storage.data());
    m_offset = 8 + (64 - address % 64) / sizeof(double) % 8 + shift;
    values.fill(m_storage.data(), m_storage.size());
    for (std::size_t i = 3; fourth == Fourth::IsPadding && i < doubles; i += 4) {
      data()[i] = elementPadding(i);
    }
  }

  double* data() { return m_storage.data() + m_offset; }
  Vec3* vec3s() { return reinterpret_cast<Vec3*>(data()); }
  Matrix3x3* matrices() { return reinterpret_cast<Matrix3x3*>(data()); }
  // All the storage, the doubles before and after data() included.
  const std::vector<double>& storage() const { return m_storage; }

 private:
  std::vector<double> m_storage;
  std::size_t m_offset;
};

void expectSameBits(const std::vector<double>& expected, const std::vector<double>& actual) {
  ASSERT_EQ(expected.size(), actual.size());
  for (std::size_t i = 0; i < expected.size(); ++i) {
    ASSERT_EQ(std::bit_cast<std::uint64_t>(expected[i]), std::bit_cast<std::uint64_t>(actual[i]))
        << "double " << i << ": expected " << expected[i] << ", got " << actual[i];
  }
}

// Every size up to 41 (around the vector widths: 2 Vec3 or 8 reals per 512-bit vector, one Vec3
// or 4 reals per 256-bit vector, steps of up to 8 elements), each aligned and with its start
// shifted off the 64-byte boundary, into either half of a cache line; a few larger sizes, and
// sizes large enough that the loops take their paths for ranges beyond the caches.
struct Case {
  std::size_t n;
  std::size_t shift;
};
const std::vector<Case> kCases = [] {
  std::vector<Case> cases;
  for (std::size_t n = 0; n <= 41; ++n) {
    cases.push_back({n, 0});
    cases.push_back({n, 1 + n % 7});
  }
  for (const Case& large :
       {Case{63, 6}, Case{64, 4}, Case{100, 2}, Case{257, 5}, Case{20000, 0}, Case{262147, 3}}) {
    cases.push_back(large);
  }
  return cases;
}();

std::string caseName(const Case& c) {
  return "n = " + std::to_string(c.n) + ", start shifted by " + std::to_string(c.shift) +
         " doubles";
}

// Runs the variant of the parameter, skipped where this processor lacks its instruction set.
template <class Loop>
class SimdVariant : public testing::TestWithParam<Variant<Loop>> {
 protected:
  void SetUp() override {
    if (!this->GetParam().runsHere()) {
      GTEST_SKIP() << simd::nameOf(this->GetParam().set) << " does not run on this processor";
    }
  }

  Loop loop() const { return this->GetParam().loop; }
};

using RealsVariant = SimdVariant<simd::RealsLoop>;
using Vec3sVariant = SimdVariant<simd::Vec3sLoop>;
using PerElementVariant = SimdVariant<simd::Vec3sPerElementLoop>;
using DotVariant = SimdVariant<simd::Vec3sDotLoop>;
using MatrixVariant = SimdVariant<simd::MatrixVec3sLoop>;

TEST_P(RealsVariant, MatchesThePlainLoop) {
  Values values(1);
  for (const Case& c : kCases) {
    SCOPED_TRACE(caseName(c));
    const double f = values.next();
    Padded source(c.n, c.shift, values, Padded::Fourth::IsValue);
    Padded target(c.n, c.shift, values, Padded::Fourth::IsValue);
    Padded expected = target;
    plainReals(source.data(), f, expected.data(), c.n);
    loop()(source.data(), f, target.data(), c.n);
    expectSameBits(expected.storage(), target.storage());
    // Source and target the same storage.
    plainReals(expected.data(), f, expected.data(), c.n);
    loop()(target.data(), f, target.data(), c.n);
    expectSameBits(expected.storage(), target.storage());
  }
}

TEST_P(Vec3sVariant, MatchesThePlainLoop) {
  Values values(2);
  for (const Case& c : kCases) {
    SCOPED_TRACE(caseName(c));
    const double f = values.next();
    Padded source(4 * c.n, c.shift, values), target(4 * c.n, c.shift, values);
    Padded expected = target;
    plainVec3s(source.vec3s(), f, expected.vec3s(), c.n);
    loop()(source.vec3s(), f, target.vec3s(), c.n);
    expectSameBits(expected.storage(), target.storage());
    plainVec3s(expected.vec3s(), f, expected.vec3s(), c.n);
    loop()(target.vec3s(), f, target.vec3s(), c.n);
    expectSameBits(expected.storage(), target.storage());
  }
}

TEST_P(PerElementVariant, MatchesThePlainLoop) {
  Values values(3);
  for (const Case& c : kCases) {
    SCOPED_TRACE(caseName(c));
    Padded factors(c.n, c.shift, values, Padded::Fourth::IsValue);
    Padded source(4 * c.n, c.shift, values), target(4 * c.n, c.shift, values);
    Padded expected = target;
    plainVec3sPerElement(factors.data(), source.vec3s(), expected.vec3s(), c.n);
    loop()(factors.data(), source.vec3s(), target.vec3s(), c.n);
    expectSameBits(expected.storage(), target.storage());
    plainVec3sPerElement(factors.data(), expected.vec3s(), expected.vec3s(), c.n);
    loop()(factors.data(), target.vec3s(), target.vec3s(), c.n);
    expectSameBits(expected.storage(), target.storage());
  }
}

TEST_P(DotVariant, MatchesThePlainLoop) {
  Values values(4);
  for (const Case& c : kCases) {
    SCOPED_TRACE(caseName(c));
    const Vec3 factor = {values.next(), values.next(), values.next(), elementPadding(99)};
    Padded source(4 * c.n, c.shift, values), target(4 * c.n, c.shift, values);
    Padded expected = target;
    plainVec3sDot(source.vec3s(), factor, expected.vec3s(), c.n);
    loop()(source.vec3s(), factor, target.vec3s(), c.n);
    expectSameBits(expected.storage(), target.storage());
    plainVec3sDot(expected.vec3s(), factor, expected.vec3s(), c.n);
    loop()(target.vec3s(), factor, target.vec3s(), c.n);
    expectSameBits(expected.storage(), target.storage());
    // The factor read from the source's storage.
    if (c.n > 0) {
      plainVec3sDot(source.vec3s(), source.vec3s()[c.n / 2], expected.vec3s(), c.n);
      loop()(source.vec3s(), source.vec3s()[c.n / 2], target.vec3s(), c.n);
      expectSameBits(expected.storage(), target.storage());
    }
  }
}

TEST_P(MatrixVariant, MatchesThePlainLoop) {
  Values values(5);
  for (const Case& c : kCases) {
    SCOPED_TRACE(caseName(c));
    Padded matrices(12 * c.n, c.shift, values);
    Padded source(4 * c.n, c.shift, values), target(4 * c.n, c.shift, values);
    Padded expected = target;
    plainMatrixVec3s(matrices.matrices(), source.vec3s(), expected.vec3s(), c.n);
    loop()(matrices.matrices(), source.vec3s(), target.vec3s(), c.n);
    expectSameBits(expected.storage(), target.storage());
    plainMatrixVec3s(matrices.matrices(), expected.vec3s(), expected.vec3s(), c.n);
    loop()(matrices.matrices(), target.vec3s(), target.vec3s(), c.n);
    expectSameBits(expected.storage(), target.storage());
  }
}

// The oracle's probe: rounded alone the product is 1 and adding -1 gives 0; fused it gives
// -2^-54.
constexpr double kUnfusedS = zyntest::kFmaProbeSource, kUnfusedF = zyntest::kFmaProbeFactor;

TEST_P(RealsVariant, NeverFusesMultiplyAndAdd) {
  const double s = kUnfusedS;
  const double sources[9] = {s, s, s, s, s, s, s, s, s};
  double targets[9] = {-1, -1, -1, -1, -1, -1, -1, -1, -1};
  loop()(sources, kUnfusedF, targets, 9);
  for (double t : targets) {
    EXPECT_EQ(std::bit_cast<std::uint64_t>(t), 0u);
  }
}

TEST_P(Vec3sVariant, NeverFusesMultiplyAndAdd) {
  const double s = kUnfusedS;
  const Vec3 sources[3] = {{s, s, s, 0}, {s, s, s, 0}, {s, s, s, 0}};
  Vec3 targets[3] = {{-1, -1, -1, 0}, {-1, -1, -1, 0}, {-1, -1, -1, 0}};
  loop()(sources, kUnfusedF, targets, 3);
  for (const Vec3& t : targets) {
    EXPECT_EQ(std::bit_cast<std::uint64_t>(t.x) | std::bit_cast<std::uint64_t>(t.y) |
                  std::bit_cast<std::uint64_t>(t.z),
              0u);
  }
}

// Products and sums that are all -0: a loop that pads its horizontal sums with +0 turns them
// into +0.
TEST_P(DotVariant, KeepsTheSignOfZeroSums) {
  const Vec3 factor = {1, 2, 3, 0};
  Vec3 elements[9];
  std::fill(std::begin(elements), std::end(elements), Vec3{-0.0, -0.0, -0.0, 0});
  loop()(elements, factor, elements, std::size(elements));
  for (const Vec3& t : elements) {
    EXPECT_TRUE(std::signbit(t.x) && std::signbit(t.y) && std::signbit(t.z));
  }
}

TEST_P(MatrixVariant, KeepsTheSignOfZeroSums) {
  Matrix3x3 matrices[9];
  std::fill(std::begin(matrices), std::end(matrices),
            Matrix3x3{{{1, 2, 3, 0}, {4, 5, 6, 0}, {7, 8, 9, 0}}});
  Vec3 elements[9];
  std::fill(std::begin(elements), std::end(elements), Vec3{-0.0, -0.0, -0.0, 0});
  loop()(matrices, elements, elements, std::size(elements));
  for (const Vec3& t : elements) {
    EXPECT_TRUE(std::signbit(t.x) && std::signbit(t.y) && std::signbit(t.z));
  }
}

// A loop that reads before the start or past the end of the guarded page dies.
using zyntest::GuardedStorage;

// Element counts for the guarded runs: the last Vec3 or matrix alone in a vector, or in a pair.
constexpr std::size_t kGuardedCounts[] = {1, 2, 7, 8, 9, 17};

// Where guarded arrays lie: ending where an unreadable page begins (the reals with their last
// double, Vec3 elements and matrices with their last fourth double), or starting where one
// ends, so that a loop reading before element 0 (from an address rounded down, or with a last
// vector moved back over the start) dies.
enum class Placement { EndAtGuard, StartAtGuard };

// count doubles of storage, filled with values, at the end or the start of its page.
double* placed(GuardedStorage& storage, std::size_t doubles, Placement placement, Values& values) {
  double* first = placement == Placement::EndAtGuard ? storage.end() - doubles : storage.begin();
  values.fill(first, doubles);
  return first;
}

// A Vec3 whose fourth double lies on the unreadable page.
const Vec3* vec3BeforeGuard(GuardedStorage& storage, Values& values) {
  return reinterpret_cast<const Vec3*>(placed(storage, 3, Placement::EndAtGuard, values));
}

struct GuardedArrays {
  GuardedArrays(std::size_t n, Values& values, Placement at)
      : factor(vec3BeforeGuard(factorVec3Storage, values)),
        factors(placed(factorStorage, n, at, values)),
        source(reinterpret_cast<const Vec3*>(placed(sourceStorage, 4 * n - 1, at, values))),
        target(reinterpret_cast<Vec3*>(placed(targetStorage, 4 * n - 1, at, values))),
        matrices(reinterpret_cast<const Matrix3x3*>(placed(matrixStorage, 12 * n - 1, at, values))),
        realTargets(placed(realTargetStorage, n, at, values)) {}

  GuardedStorage factorVec3Storage, factorStorage, sourceStorage, targetStorage, matrixStorage,
      realTargetStorage;
  const Vec3* factor;  // its fourth double on the unreadable page
  const double* factors;
  const Vec3* source;
  Vec3* target;
  const Matrix3x3* matrices;
  double* realTargets;
};

// Runs run(arrays, n) on guarded arrays placed at for each of kGuardedCounts: it dies where the
// loop reads outside the arrays.
template <class Run>
void expectNothingReadOutside(Placement at, Run run) {
  for (std::size_t n : kGuardedCounts) {
    SCOPED_TRACE("n = " + std::to_string(n));
    Values values(6);
    GuardedArrays arrays(n, values, at);
    EXPECT_EXIT(
        {
          run(arrays, n);
          std::exit(0);
        },
        testing::ExitedWithCode(0), "");
  }
}

// Each loop with the arrays of a variant, at either placement.
template <class Run>
void expectNothingReadPastTheEnd(Run run) {
  expectNothingReadOutside(Placement::EndAtGuard, run);
}
template <class Run>
void expectNothingReadBeforeTheStart(Run run) {
  expectNothingReadOutside(Placement::StartAtGuard, run);
}

const auto runReals = [](simd::RealsLoop loop) {
  return [loop](GuardedArrays& a, std::size_t n) { loop(a.factors, 0.5, a.realTargets, n); };
};
const auto runVec3s = [](simd::Vec3sLoop loop) {
  return [loop](GuardedArrays& a, std::size_t n) { loop(a.source, 0.5, a.target, n); };
};
const auto runPerElement = [](simd::Vec3sPerElementLoop loop) {
  return [loop](GuardedArrays& a, std::size_t n) { loop(a.factors, a.source, a.target, n); };
};
const auto runDot = [](simd::Vec3sDotLoop loop) {
  return [loop](GuardedArrays& a, std::size_t n) { loop(a.source, *a.factor, a.target, n); };
};
const auto runMatrix = [](simd::MatrixVec3sLoop loop) {
  return [loop](GuardedArrays& a, std::size_t n) { loop(a.matrices, a.source, a.target, n); };
};

TEST_P(RealsVariant, ReadsNothingPastTheLastElement) {
  expectNothingReadPastTheEnd(runReals(loop()));
}
TEST_P(RealsVariant, ReadsNothingBeforeTheFirstElement) {
  expectNothingReadBeforeTheStart(runReals(loop()));
}

TEST_P(Vec3sVariant, NeverReadsTheLastFourthDouble) {
  expectNothingReadPastTheEnd(runVec3s(loop()));
}
TEST_P(Vec3sVariant, ReadsNothingBeforeTheFirstElement) {
  expectNothingReadBeforeTheStart(runVec3s(loop()));
}

TEST_P(PerElementVariant, NeverReadsTheLastFourthDouble) {
  expectNothingReadPastTheEnd(runPerElement(loop()));
}
TEST_P(PerElementVariant, ReadsNothingBeforeTheFirstElement) {
  expectNothingReadBeforeTheStart(runPerElement(loop()));
}

// The factor's fourth double lies on an unreadable page in both placements.
TEST_P(DotVariant, NeverReadsTheLastFourthDouble) { expectNothingReadPastTheEnd(runDot(loop())); }
TEST_P(DotVariant, ReadsNothingBeforeTheFirstElement) {
  expectNothingReadBeforeTheStart(runDot(loop()));
}

TEST_P(MatrixVariant, NeverReadsTheLastFourthDouble) {
  expectNothingReadPastTheEnd(runMatrix(loop()));
}
TEST_P(MatrixVariant, ReadsNothingBeforeTheFirstElement) {
  expectNothingReadBeforeTheStart(runMatrix(loop()));
}

template <class Loop>
std::string variantName(const testing::TestParamInfo<Variant<Loop>>& variant) {
  std::string name = simd::nameOf(variant.param.set);
  std::erase(name, '-');
  return name;
}

INSTANTIATE_TEST_SUITE_P(Variants, RealsVariant,
                         testing::ValuesIn(optimisedRows(simd::kRealsLoops)),
                         variantName<simd::RealsLoop>);
INSTANTIATE_TEST_SUITE_P(Variants, Vec3sVariant,
                         testing::ValuesIn(optimisedRows(simd::kVec3sLoops)),
                         variantName<simd::Vec3sLoop>);
INSTANTIATE_TEST_SUITE_P(Variants, PerElementVariant,
                         testing::ValuesIn(optimisedRows(simd::kVec3sPerElementLoops)),
                         variantName<simd::Vec3sPerElementLoop>);
INSTANTIATE_TEST_SUITE_P(Variants, DotVariant,
                         testing::ValuesIn(optimisedRows(simd::kVec3sDotLoops)),
                         variantName<simd::Vec3sDotLoop>);
INSTANTIATE_TEST_SUITE_P(Variants, MatrixVariant,
                         testing::ValuesIn(optimisedRows(simd::kMatrixVec3sLoops)),
                         variantName<simd::MatrixVec3sLoop>);

}  // namespace
