/*
 * Checks a loop by running it and the plain model of its implementation on equal inputs and
 * comparing the bits of the results. The loop's alternative in the variant selects a shape, which
 * names the model and sizes the arrays; the same raw doubles then serve both sides, viewed as
 * vectors or matrices where the loop needs them. The randomised check compares whole storage
 * blocks, including the doubles around the arrays. Two further checks use chosen inputs for which
 * fused rounding or a lost zero sign changes the result.
 */
#include "LoopChecks.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <iterator>

#include "PlainModels.h"
#include "SpecialValues.h"

namespace zyntest {
namespace {

using axpy::Matrix3x3;
using axpy::Vec3;

// Merges one lambda per loop type into a single visitor; std::visit compiles only if every
// alternative of the variant is handled.
template <class... F>
struct Overloaded : F... {
  using F::operator()...;
};

// How a loop lays out its arrays: the implementation whose plain model it stands in for, the
// doubles per source and target element (1 for reals, 4 for Vec3), and the factor's doubles, per
// element or for the whole call, and whether they are padded.
struct Shape {
  const char* table;
  const char* implementation;
  std::size_t elementDoubles;
  std::size_t factorPerElement;
  std::size_t factorOnce;
  bool factorPadded;

  // One of the two terms is zero in each shape: nine matrices take 12 * 9 + 0 = 108 doubles, while
  // a dot factor takes 4 for any n. A factor used once therefore has storage even when n is 0.
  std::size_t factorDoubles(std::size_t n) const { return factorPerElement * n + factorOnce; }
};

Shape shapeOf(const LoopFunction& loop) {
  constexpr Shape kShapes[] = {
      {"Reals", "REALn__REAL_REALn", 1, 0, 1, false},
      {"Vec3s", "REAL3n_REAL_REAL3n", 4, 0, 1, false},
      {"PerElement", "REAL3n_REAL_REAL3", 4, 1, 0, false},
      {"Dot", "REAL3n_REAL3_REAL3n", 4, 0, 4, true},
      {"Matrix", "REAL3n_3x3n_REAL3n", 4, 12, 0, true},
  };
  // The variant's index selects the row, so the rows must stay in the order of LoopFunction's
  // alternatives.
  return kShapes[loop.index()];
}

Vec3* vec3s(double* d) { return reinterpret_cast<Vec3*>(d); }
Matrix3x3* matrices(double* d) { return reinterpret_cast<Matrix3x3*>(d); }

void runPlainModel(const LoopFunction& loop, const Arrays& a) {
  RawMemory memory{a.source, a.factor, a.target};
  // The count is narrowed to 32 bits here, so n has to fit in them.
  ModelCall call{0, static_cast<std::uint32_t>(a.n)};
  runPlainLoop(catalogued(shapeOf(loop).implementation), memory, call);
}

// Doubles starting shift doubles past a 64-byte boundary, with a few doubles of storage before
// and after, filled with values; with padding, every fourth double is a padding NaN.
class Padded {
 public:
  Padded(std::size_t doubles, std::size_t shift, Values& values, bool padding)
      : m_storage(doubles + shift + 16) {
    const auto address = reinterpret_cast<std::uintptr_t>(m_storage.data());
    // The leading 8 keeps at least eight doubles before the array. If the address is 16 past a
    // boundary, (64 - 16) / 8 = 6 more reach the next one; if it is on a boundary, 8 % 8 adds
    // none. At most 15 + shift of the shift + 16 extra doubles come first, so at least one remains
    // after the array.
    m_offset = 8 + (64 - address % 64) / sizeof(double) % 8 + shift;
    values.fill(m_storage.data(), m_storage.size());
    // Runs after the fill, which would otherwise overwrite the padding.
    for (std::size_t i = 3; padding && i < doubles; i += 4) {
      data()[i] = elementPadding(i);
    }
  }

  double* data() { return m_storage.data() + m_offset; }
  // All the storage, the doubles before and after data() included.
  const std::vector<double>& storage() const { return m_storage; }

 private:
  std::vector<double> m_storage;
  // An index rather than a pointer, so that a copied Padded refers to its own storage.
  std::size_t m_offset;
};

// A failed ASSERT returns from this function only; the caller carries on with its next step.
void expectSameBits(const std::vector<double>& expected, const std::vector<double>& actual) {
  ASSERT_EQ(expected.size(), actual.size());
  for (std::size_t i = 0; i < expected.size(); ++i) {
    ASSERT_EQ(std::bit_cast<std::uint64_t>(expected[i]), std::bit_cast<std::uint64_t>(actual[i]))
        << "double " << i << ": expected " << expected[i] << ", got " << actual[i];
  }
}

}  // namespace

const char* tableName(const LoopFunction& loop) { return shapeOf(loop).table; }

double Values::next() {
  constexpr std::size_t kCount = std::size(kSpecialNumbers);
  // One pick in four, on average, is a special number.
  const std::uint64_t pick = m_random() % (4 * kCount);
  if (pick < kCount) {
    return kSpecialNumbers[pick];
  }
  return std::uniform_real_distribution<double>(-4.0, 4.0)(m_random);
}

void Values::fill(double* first, std::size_t count) {
  std::generate(first, first + count, [this] { return next(); });
}

// When source and target share storage, the same doubles appear in two regions, only one of them
// writable.
std::vector<Region> Arrays::regions(const LoopFunction& loop) const {
  const Shape shape = shapeOf(loop);
  const bool padded = shape.elementDoubles == 4;
  return {{source, shape.elementDoubles * n, padded, false},
          {factor, shape.factorDoubles(n), shape.factorPadded, false},
          {target, shape.elementDoubles * n, padded, true}};
}

void runLoop(const LoopFunction& loop, const Arrays& a) {
  std::visit(
      Overloaded{
          [&](simd::RealsLoop f) { f(a.source, *a.factor, a.target, a.n); },
          [&](simd::Vec3sLoop f) { f(vec3s(a.source), *a.factor, vec3s(a.target), a.n); },
          [&](simd::Vec3sPerElementLoop f) { f(a.factor, vec3s(a.source), vec3s(a.target), a.n); },
          [&](simd::Vec3sDotLoop f) { f(vec3s(a.source), *vec3s(a.factor), vec3s(a.target), a.n); },
          [&](simd::MatrixVec3sLoop f) {
            f(matrices(a.factor), vec3s(a.source), vec3s(a.target), a.n);
          },
      },
      loop);
}

std::string caseName(const Case& c) {
  return "n = " + std::to_string(c.n) + ", start shifted by " + std::to_string(c.shift) +
         " doubles";
}

void expectMatchesThePlainLoop(const LoopFunction& loop, const Case& c, Values& values,
                               const std::function<void(const Arrays&)>& afterRun) {
  SCOPED_TRACE(caseName(c));
  const Shape shape = shapeOf(loop);
  const bool padded = shape.elementDoubles == 4;
  Padded factor(shape.factorDoubles(c.n), c.shift, values, shape.factorPadded);
  Padded source(shape.elementDoubles * c.n, c.shift, values, padded);
  Padded target(shape.elementDoubles * c.n, c.shift, values, padded);
  // Copied before any run, so both sides start from the same bits, surroundings included. The copy
  // may lie at another alignment, but only the plain model runs on it.
  Padded expected = target;
  const auto run = [&](double* s, double* f) {
    // When the source is the target, the model must read its own copy, expected; otherwise both
    // sides read the same source, which neither writes. Later runs continue from the values that
    // earlier ones left.
    runPlainModel(loop, {s == source.data() ? s : expected.data(), f, expected.data(), c.n});
    const Arrays arrays{s, f, target.data(), c.n};
    runLoop(loop, arrays);
    if (afterRun) {
      afterRun(arrays);
    }
    expectSameBits(expected.storage(), target.storage());
  };
  run(source.data(), factor.data());
  // Source and target the same storage.
  run(target.data(), factor.data());
  // The dot factor read from the source's storage.
  if (std::holds_alternative<simd::Vec3sDotLoop>(loop) && c.n > 0) {
    // Takes the middle element as the factor: with n = 5, element 2, which starts at double 8.
    run(source.data(), source.data() + 4 * (c.n / 2));
  }
}

void expectNoFusedMultiplyAdd(const LoopFunction& loop) {
  // Rounded alone, s * f is 1, and 1 + -1 is 0; fused, s * f + -1 is -2^-54. The dot and
  // matrix loops sum their products first: s * f + 1 * -1 there.
  constexpr double s = kFmaProbeSource, f = kFmaProbeFactor;
  const Shape shape = shapeOf(loop);
  const bool sumsProducts = shape.factorPadded;
  constexpr std::size_t n = 9;
  std::vector<double> source(shape.elementDoubles * n), factor(shape.factorDoubles(n));
  // For loops that sum products, the -1 comes from the second product and the target starts at 0;
  // for the others the target itself supplies it.
  std::vector<double> target(source.size(), sumsProducts ? 0.0 : -1.0);
  for (std::size_t d = 0; d < source.size(); ++d) {
    source[d] = d % 4 == 0 || !sumsProducts ? s : d % 4 == 1 ? 1.0 : 0.0;
  }
  for (std::size_t d = 0; d < factor.size(); ++d) {
    factor[d] = d % 4 == 0 || !sumsProducts ? f : d % 4 == 1 ? -1.0 : 0.0;
  }
  std::vector<double> expected = target;
  runPlainModel(loop, {source.data(), factor.data(), expected.data(), n});
  // If the model fused too, both sides could agree on the wrong bits, so its result must be
  // exactly +0 before the comparison means anything.
  ASSERT_EQ(std::bit_cast<std::uint64_t>(expected[0]), 0u) << "the probe shows no fusion";
  runLoop(loop, {source.data(), factor.data(), target.data(), n});
  expectSameBits(expected, target);
}

void expectZeroSumsKeepTheirSign(const LoopFunction& loop) {
  const Shape shape = shapeOf(loop);
  constexpr std::size_t n = 9;
  std::vector<double> elements(shape.elementDoubles * n, -0.0), factor(shape.factorDoubles(n));
  for (std::size_t d = 0; d < factor.size(); ++d) {
    // Gives 1, 2, 3, 4 repeatedly; a positive factor keeps each product with -0 at -0, and -0 + -0
    // stays -0.
    factor[d] = static_cast<double>(d % 4 + 1);
  }
  std::vector<double> expected = elements;
  runPlainModel(loop, {expected.data(), factor.data(), expected.data(), n});
  runLoop(loop, {elements.data(), factor.data(), elements.data(), n});
  expectSameBits(expected, elements);
  // Checks the sign apart from the model, so a +0 that both sides produced would still fail.
  for (std::size_t d = 0; d < elements.size(); ++d) {
    EXPECT_TRUE(std::signbit(elements[d])) << "double " << d << " is " << elements[d];
  }
}

}  // namespace zyntest
