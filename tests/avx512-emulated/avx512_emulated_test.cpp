// The AVX-512 loops, built once more over portable intrinsics (Avx512Emulation.h), so that they
// run on any processor: each loop against the oracle's plain model, bit for bit, for every size
// from 0 to 41 and a few large ones (past the sizes from which the loops prefetch), aligned and
// misaligned, with source and target in the same storage; and from the doubles that the
// emulated loads and stores record, proof that a loop touches no fourth double of a Vec3 or a
// matrix row, nothing outside its arrays, and writes nothing but its target.
#include <gtest/gtest.h>

#include <cstring>
#include <ostream>
#include <string>
#include <vector>

#include "AccessLog.h"
#include "LoopChecks.h"
#include "simd/Avx512.h"

namespace {

using zyntest::LoopFunction;
namespace avx512 = axpy::avx512;

// One emulated loop, named by its table in test output.
struct EmulatedLoop {
  LoopFunction loop;
};

void PrintTo(const EmulatedLoop& loop, std::ostream* out) { *out << zyntest::tableName(loop.loop); }

const EmulatedLoop kEmulatedLoops[] = {
    {avx512::axpyReals},    {avx512::axpyVec3s},       {avx512::axpyVec3sPerElement},
    {avx512::axpyVec3sDot}, {avx512::axpyMatrixVec3s},
};

// Sizes 0 to 41 at starts on a 64-byte boundary, in the first and in the second half of a cache
// line; then sizes past the prefetching thresholds of the dot and matrix loops.
std::vector<zyntest::Case> cases() {
  std::vector<zyntest::Case> all;
  for (std::size_t n = 0; n <= 41; ++n) {
    for (std::size_t shift : {0, 1, 4}) {
      all.push_back({n, shift});
    }
  }
  for (std::size_t n : {1000, 17000}) {
    all.push_back({n, 0});
    all.push_back({n, 5});
  }
  return all;
}

// Why access is not one a loop over regions may make, or empty if it is.
std::string faultOf(const zyntest::Access& access, const std::vector<zyntest::Region>& regions) {
  bool inside = false;
  for (const zyntest::Region& region : regions) {
    const auto offset = access.address - region.first;
    if (offset < 0 || static_cast<std::size_t>(offset) >= region.doubles) {
      continue;
    }
    inside = true;
    if (region.padded && offset % 4 == 3) {
      return "touches the fourth double at double " + std::to_string(offset);
    }
    if (!access.write || region.writable) {
      return "";
    }
  }
  return inside ? "writes an array it only reads" : "touches a double outside every array";
}

void expectOnlyItsArraysTouched(const LoopFunction& loop, const zyntest::Arrays& arrays) {
  const std::vector<zyntest::Access>& log = zyntest::accessLog();
  if (arrays.n > 0) {
    ASSERT_FALSE(log.empty()) << "no access recorded";
  }
  const std::vector<zyntest::Region> regions = arrays.regions(loop);
  for (const zyntest::Access& access : log) {
    const std::string fault = faultOf(access, regions);
    ASSERT_EQ(fault, "") << (access.write ? "a write " : "a read ") << fault;
  }
}

class EmulatedAvx512 : public testing::TestWithParam<EmulatedLoop> {
 protected:
  const LoopFunction& loop() const { return GetParam().loop; }
};

TEST_P(EmulatedAvx512, MatchesThePlainLoopAndTouchesNothingElse) {
  zyntest::Values values(static_cast<unsigned>(loop().index()) + 11);
  for (const zyntest::Case& c : cases()) {
    zyntest::accessLog().clear();
    zyntest::expectMatchesThePlainLoop(loop(), c, values, [&](const zyntest::Arrays& arrays) {
      expectOnlyItsArraysTouched(loop(), arrays);
      zyntest::accessLog().clear();
    });
    if (HasFatalFailure()) {
      return;
    }
  }
}

TEST_P(EmulatedAvx512, NeverFusesMultiplyAndAdd) { zyntest::expectNoFusedMultiplyAdd(loop()); }

TEST_P(EmulatedAvx512, KeepsTheSignOfZeroSums) { zyntest::expectZeroSumsKeepTheirSign(loop()); }

INSTANTIATE_TEST_SUITE_P(Loops, EmulatedAvx512, testing::ValuesIn(kEmulatedLoops),
                         [](const testing::TestParamInfo<EmulatedLoop>& loop) {
                           return std::string(zyntest::tableName(loop.param.loop));
                         });

// The emulated masked loads and stores themselves, at each width: a zero-masked load, a
// merging load over 7s, and a masked store of the first; masked-off lanes keep zero, the 7s, or
// the target's value, and are neither read nor recorded.
struct Loaded {
  std::vector<double> zeroed, merged;
};

template <class Register>
std::vector<double> lanesOf(Register v) {
  std::vector<double> lanes(sizeof v / sizeof(double));
  std::memcpy(lanes.data(), &v, sizeof v);
  return lanes;
}

Loaded loadAndStore512(const double* s, double* t, __mmask8 k) {
  const __m512d zeroed = _mm512_maskz_loadu_pd(k, s);
  const __m512d merged = _mm512_mask_loadu_pd(_mm512_set1_pd(7), k, s);
  _mm512_mask_storeu_pd(t, k, zeroed);
  return {lanesOf(zeroed), lanesOf(merged)};
}
Loaded loadAndStore256(const double* s, double* t, __mmask8 k) {
  const __m256d zeroed = _mm256_maskz_loadu_pd(k, s);
  const __m256d merged = _mm256_mask_loadu_pd(_mm256_set1_pd(7), k, s);
  _mm256_mask_storeu_pd(t, k, zeroed);
  return {lanesOf(zeroed), lanesOf(merged)};
}
Loaded loadAndStore128(const double* s, double* t, __mmask8 k) {
  const __m128d zeroed = _mm_maskz_loadu_pd(k, s);
  const __m128d merged = _mm_mask_loadu_pd(_mm_set1_pd(7), k, s);
  _mm_mask_storeu_pd(t, k, zeroed);
  return {lanesOf(zeroed), lanesOf(merged)};
}

struct MaskCase {
  Loaded (*loadAndStore)(const double*, double*, __mmask8);
  std::size_t width;
  __mmask8 mask;
};

void PrintTo(const MaskCase& c, std::ostream* out) {
  *out << c.width << " lanes, mask 0x" << std::hex << unsigned{c.mask};
}

class EmulatedMasking : public testing::TestWithParam<MaskCase> {};

TEST_P(EmulatedMasking, TouchesTheMaskedLanesAlone) {
  const auto [loadAndStore, width, mask] = GetParam();
  const double source[8] = {1, 2, 3, 4, 5, 6, 7, 8};
  double target[8] = {-1, -1, -1, -1, -1, -1, -1, -1};
  zyntest::accessLog().clear();
  const Loaded loaded = loadAndStore(source, target, mask);
  ASSERT_EQ(loaded.zeroed.size(), width);
  std::vector<zyntest::Access> expectedLog;
  for (int pass = 0; pass < 3; ++pass) {
    for (std::size_t j = 0; j < width; ++j) {
      if ((mask >> j & 1) != 0) {
        expectedLog.push_back({pass < 2 ? source + j : target + j, pass == 2});
      }
    }
  }
  for (std::size_t j = 0; j < 8; ++j) {
    const bool on = j < width && (mask >> j & 1) != 0;
    if (j < width) {
      EXPECT_EQ(loaded.zeroed[j], on ? source[j] : 0.0) << "lane " << j;
      EXPECT_EQ(loaded.merged[j], on ? source[j] : 7.0) << "lane " << j;
    }
    EXPECT_EQ(target[j], on ? source[j] : -1.0) << "lane " << j;
  }
  const std::vector<zyntest::Access>& log = zyntest::accessLog();
  ASSERT_EQ(log.size(), expectedLog.size());
  for (std::size_t i = 0; i < log.size(); ++i) {
    EXPECT_EQ(log[i].address, expectedLog[i].address) << "access " << i;
    EXPECT_EQ(log[i].write, expectedLog[i].write) << "access " << i;
  }
}

// Masks with lanes on and off at both ends, and none or all.
INSTANTIATE_TEST_SUITE_P(
    Widths, EmulatedMasking,
    testing::Values(MaskCase{loadAndStore512, 8, 0x00}, MaskCase{loadAndStore512, 8, 0xff},
                    MaskCase{loadAndStore512, 8, 0x77}, MaskCase{loadAndStore512, 8, 0x81},
                    MaskCase{loadAndStore256, 4, 0x07}, MaskCase{loadAndStore256, 4, 0x09},
                    MaskCase{loadAndStore128, 2, 0x01}, MaskCase{loadAndStore128, 2, 0x02}),
    [](const testing::TestParamInfo<MaskCase>& c) {
      return std::to_string(c.param.width) + "Lanes" + std::to_string(c.index);
    });

// The permute within 256-bit halves: control 0x1b reverses each half; the masked form keeps the
// source's lanes where the mask is off.
TEST(EmulatedPermute, PermutesWithinEachHalf) {
  const __m512d v = _mm512_set_pd(7, 6, 5, 4, 3, 2, 1, 0);
  double reversed[8], masked[8];
  const __m512d r = _mm512_permutex_pd(v, 0x1b);
  std::memcpy(reversed, &r, sizeof reversed);
  const __m512d m = _mm512_mask_permutex_pd(_mm512_set1_pd(-1), 0x0f, v, 0x55);
  std::memcpy(masked, &m, sizeof masked);
  const double expectedReversed[8] = {3, 2, 1, 0, 7, 6, 5, 4};
  const double expectedMasked[8] = {1, 1, 1, 1, -1, -1, -1, -1};
  for (std::size_t j = 0; j < 8; ++j) {
    EXPECT_EQ(reversed[j], expectedReversed[j]) << "lane " << j;
    EXPECT_EQ(masked[j], expectedMasked[j]) << "lane " << j;
  }
}

}  // namespace
