// Every optimised loop variant of the loop tables, one parameterised table of rows, each forced
// in turn and compared bit for bit with the oracle's plain model of the loop it stands in for:
// sizes around the vector widths, misaligned starts, source and target in the same storage, a
// factor read from the source's storage. The fourth doubles of Vec3 elements and matrix rows
// keep their bits; arrays are placed so that their last fourth double, or the storage before
// element 0, lies on an unreadable page, and so is the dot factor's fourth double, so that a
// loop reading them dies. A variant that this processor cannot run is skipped (the emulated
// AVX-512 tests run those loops on any processor).
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <ostream>
#include <span>
#include <string>
#include <vector>

#include "GuardedStorage.h"
#include "LoopChecks.h"
#include "simd/Variants.h"

namespace {

using axpy::Matrix3x3;
using axpy::Vec3;
using zyntest::LoopFunction;
namespace simd = axpy::simd;

// An optimised row of one of the tables, the ones the kernels use: the plain row stands for the
// kernel's own loop, which the kernel tests cover.
struct Row {
  simd::InstructionSet set;
  bool (*runsHere)();
  LoopFunction loop;
};

void PrintTo(const Row& row, std::ostream* out) {
  *out << zyntest::tableName(row.loop) << " " << simd::nameOf(row.set);
}

template <class Loop>
void addOptimisedRows(std::span<const simd::Variant<Loop>> table, std::vector<Row>& rows) {
  for (const auto& row : table) {
    if (row.loop != nullptr) {
      rows.push_back({row.set, row.runsHere, row.loop});
    }
  }
}

std::vector<Row> optimisedRows() {
  std::vector<Row> rows;
  addOptimisedRows(simd::kRealsLoops, rows);
  addOptimisedRows(simd::kVec3sLoops, rows);
  addOptimisedRows(simd::kVec3sPerElementLoops, rows);
  addOptimisedRows(simd::kVec3sDotLoops, rows);
  addOptimisedRows(simd::kMatrixVec3sLoops, rows);
  return rows;
}

// Runs the row of the parameter, skipped where this processor lacks its instruction set.
class SimdVariant : public testing::TestWithParam<Row> {
 protected:
  void SetUp() override {
    if (!GetParam().runsHere()) {
      GTEST_SKIP() << simd::nameOf(GetParam().set) << " does not run on this processor";
    }
  }

  const LoopFunction& loop() const { return GetParam().loop; }
};

// Every size up to 41 (around the vector widths: 2 Vec3 or 8 reals per 512-bit vector, one Vec3
// or 4 reals per 256-bit vector, steps of up to 8 elements), each aligned and with its start
// shifted off the 64-byte boundary, into either half of a cache line; the sizes and shifts
// around wider steps; and sizes large enough that the loops prefetch ahead, or take their path
// for ranges from memory.
const std::vector<zyntest::Case> kCases = [] {
  std::vector<zyntest::Case> cases;
  for (std::size_t n = 0; n <= 41; ++n) {
    cases.push_back({n, 0});
    cases.push_back({n, 1 + n % 7});
  }
  for (const zyntest::Case& c : {zyntest::Case{1, 4},
                                 {2, 1},
                                 {2, 4},
                                 {7, 3},
                                 {9, 5},
                                 {16, 2},
                                 {31, 1},
                                 {33, 7},
                                 {63, 6},
                                 {64, 4},
                                 {65, 0},
                                 {100, 2},
                                 {257, 5},
                                 {20000, 0},
                                 {20003, 3},
                                 {262147, 3}}) {
    if (std::ranges::none_of(
            cases, [&](const zyntest::Case& d) { return d.n == c.n && d.shift == c.shift; })) {
      cases.push_back(c);
    }
  }
  return cases;
}();

TEST_P(SimdVariant, MatchesThePlainLoop) {
  zyntest::Values values(static_cast<unsigned>(loop().index()) + 1);
  for (const zyntest::Case& c : kCases) {
    zyntest::expectMatchesThePlainLoop(loop(), c, values);
  }
}

TEST_P(SimdVariant, NeverFusesMultiplyAndAdd) { zyntest::expectNoFusedMultiplyAdd(loop()); }

TEST_P(SimdVariant, KeepsTheSignOfZeroSums) { zyntest::expectZeroSumsKeepTheirSign(loop()); }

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
double* placed(GuardedStorage& storage, std::size_t doubles, Placement placement,
               zyntest::Values& values) {
  double* first = placement == Placement::EndAtGuard ? storage.end() - doubles : storage.begin();
  values.fill(first, doubles);
  return first;
}

struct GuardedArrays {
  GuardedArrays(std::size_t n, zyntest::Values& values, Placement at)
      : factorVec3(placed(factorVec3Storage, 3, Placement::EndAtGuard, values)),
        factors(placed(factorStorage, n, at, values)),
        source(placed(sourceStorage, 4 * n - 1, at, values)),
        target(placed(targetStorage, 4 * n - 1, at, values)),
        matrices(placed(matrixStorage, 12 * n - 1, at, values)),
        realTargets(placed(realTargetStorage, n, at, values)) {}

  GuardedStorage factorVec3Storage, factorStorage, sourceStorage, targetStorage, matrixStorage,
      realTargetStorage;
  double* factorVec3;  // its fourth double on the unreadable page
  double* factors;
  double* source;
  double* target;
  double* matrices;
  double* realTargets;
  double half = 0.5;

  // The arrays of loop: the reals read the factors and write realTargets with the factor 0.5.
  zyntest::Arrays of(const LoopFunction& loop, std::size_t n) {
    switch (loop.index()) {
      case 0:
        return {factors, &half, realTargets, n};
      case 1:
        return {source, &half, target, n};
      case 2:
        return {source, factors, target, n};
      case 3:
        return {source, factorVec3, target, n};
      default:
        return {source, matrices, target, n};
    }
  }
};

// Runs the loop on guarded arrays placed at for each of kGuardedCounts: it dies where the loop
// reads outside the arrays.
void expectNothingReadOutside(const LoopFunction& loop, Placement at) {
  for (std::size_t n : kGuardedCounts) {
    SCOPED_TRACE("n = " + std::to_string(n));
    zyntest::Values values(6);
    GuardedArrays arrays(n, values, at);
    EXPECT_EXIT(
        {
          zyntest::runLoop(loop, arrays.of(loop, n));
          std::exit(0);
        },
        testing::ExitedWithCode(0), "");
  }
}

// The last double of the reals, the last fourth double of the others (and the dot factor's
// fourth double, on an unreadable page in both placements).
TEST_P(SimdVariant, ReadsNothingPastTheLastElement) {
  expectNothingReadOutside(loop(), Placement::EndAtGuard);
}
TEST_P(SimdVariant, ReadsNothingBeforeTheFirstElement) {
  expectNothingReadOutside(loop(), Placement::StartAtGuard);
}

std::string rowName(const testing::TestParamInfo<Row>& row) {
  std::string name = std::string(zyntest::tableName(row.param.loop)) + simd::nameOf(row.param.set);
  std::erase(name, '-');
  return name;
}

INSTANTIATE_TEST_SUITE_P(Variants, SimdVariant, testing::ValuesIn(optimisedRows()), rowName);

}  // namespace
