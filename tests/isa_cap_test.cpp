// Run only under an instruction-set cap, against the test build of the module: the loops that
// module chose are, for each table, the widest rows not above the cap that this processor runs.
// A cap above what the processor has gives the widest rows it has.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <map>
#include <span>
#include <sstream>
#include <string>
#include <string_view>

#include "simd/Variants.h"
#include "zynlimit/LimitLoops.h"

namespace {

namespace simd = axpy::simd;
using simd::InstructionSet;

// The cap value names, as the module reads them.
InstructionSet capNamed(const char* value) {
  const std::map<std::string_view, InstructionSet> caps = {{"avx512", InstructionSet::kAvx512},
                                                           {"avx2", InstructionSet::kAvx2},
                                                           {"sse2", InstructionSet::kSse2},
                                                           {"plain", InstructionSet::kPlain}};
  return caps.at(value);
}

// The widest set among the rows of table that the cap admits and this processor runs.
template <class Loop>
InstructionSet widestRunnable(std::span<const simd::Variant<Loop>> table, InstructionSet cap) {
  InstructionSet widest = InstructionSet::kPlain;
  for (const auto& row : table) {
    if (row.set <= cap && row.runsHere()) {
      widest = std::max(widest, row.set);
    }
  }
  return widest;
}

// "reals=AVX2 vec3s=SSE2 ..." as loop name -> set name.
std::map<std::string, std::string> parsed(const char* sets) {
  std::map<std::string, std::string> result;
  std::istringstream words(sets);
  for (std::string word; words >> word;) {
    const std::size_t equals = word.find('=');
    result[word.substr(0, equals)] = word.substr(equals + 1);
  }
  return result;
}

TEST(IsaCap, TheModuleRunsTheWidestLoopsTheCapAdmits) {
  const char* path = std::getenv("ZYN_TEST_PLUGIN");
  const char* capName = std::getenv("ZYN_TEST_ISA_CAP");
  if (path == nullptr || capName == nullptr) {
    GTEST_SKIP() << "not under a cap: ctest -L isa-cap runs this test with ZYN_TEST_PLUGIN and "
                    "ZYN_TEST_ISA_CAP set";
  }
  void* module = dlopen(path, RTLD_NOW | RTLD_LOCAL);
  ASSERT_NE(module, nullptr) << dlerror();
  const auto chosenSets =
      reinterpret_cast<const char* (*)()>(dlsym(module, "zyn_test_chosen_sets"));
  ASSERT_NE(chosenSets, nullptr) << path << " is not the module's test build";
  const std::map<std::string, std::string> chosen = parsed(chosenSets());
  const InstructionSet cap = capNamed(capName);
  const std::map<std::string, std::string> expected = {
      {"reals", simd::nameOf(widestRunnable(simd::kRealsLoops, cap))},
      {"vec3s", simd::nameOf(widestRunnable(simd::kVec3sLoops, cap))},
      {"vec3sPerElement", simd::nameOf(widestRunnable(simd::kVec3sPerElementLoops, cap))},
      {"vec3sDot", simd::nameOf(widestRunnable(simd::kVec3sDotLoops, cap))},
      {"matrixVec3s", simd::nameOf(widestRunnable(simd::kMatrixVec3sLoops, cap))},
  };
  EXPECT_EQ(chosen, expected);
  // The cap is reached wherever the processor has it: some loop runs exactly at the cap.
  const InstructionSet processorBest = simd::hasAvx512() ? InstructionSet::kAvx512
                                       : simd::hasAvx2() ? InstructionSet::kAvx2
                                                         : InstructionSet::kSse2;
  const std::string atCap = simd::nameOf(std::min(cap, processorBest));
  EXPECT_TRUE(std::ranges::any_of(chosen, [&](const auto& loop) { return loop.second == atCap; }))
      << "no loop runs at " << atCap;
  dlclose(module);
}

// The limit's test build, which zyn-run-isa-cap measures a capped kernel against, streams in the
// widest vectors the cap admits and the processor has, and in SSE2 below that.
TEST(IsaCap, TheLimitStreamsInTheWidestVectorsTheCapAdmits) {
  const char* capName = std::getenv("ZYN_TEST_ISA_CAP");
  if (capName == nullptr) {
    GTEST_SKIP() << "not under a cap: ctest -L isa-cap runs this test with ZYN_TEST_ISA_CAP set";
  }
  const InstructionSet cap = capNamed(capName);
  const InstructionSet expected =
      cap >= InstructionSet::kAvx512 && simd::hasAvx512() ? InstructionSet::kAvx512
      : cap >= InstructionSet::kAvx2 && simd::hasAvx2()   ? InstructionSet::kAvx2
                                                          : InstructionSet::kSse2;
  EXPECT_STREQ(zynlimit::limitVectorsName(), simd::nameOf(expected));
}

// A cap the test build does not know would otherwise leave the suites uncapped unnoticed.
TEST(IsaCap, AnUnknownCapEndsTheProcessWithAMessage) {
  const char* path = std::getenv("ZYN_TEST_PLUGIN");
  if (path == nullptr) {
    GTEST_SKIP() << "not under a cap: ctest -L isa-cap runs this test with ZYN_TEST_PLUGIN set";
  }
  EXPECT_DEATH(
      {
        setenv("ZYN_TEST_ISA_CAP", "avx", 1);
        dlopen(path, RTLD_NOW | RTLD_LOCAL);
      },
      "ZYN_TEST_ISA_CAP=avx: expected avx512, avx2, sse2 or plain");
}

}  // namespace
