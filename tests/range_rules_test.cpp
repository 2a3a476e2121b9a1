// The host's rules for the ranges it hands a kernel: the default domain, and which ranges a
// kernel without offsets may be given (none reversed, none past a bound array), read from the
// arrays as bound at the time of the check; kernels with offsets take any range.
#include <string>
#include <vector>

#include "PluginTest.h"
#include "zynhost/RangeRules.h"

namespace zyntest {
namespace {

using Range = zyn::IndexRangeT<unsigned>;
using zynhost::RangeFault;

constexpr unsigned kMinusOne = 4'294'967'295;  // 2^32 - 1

class RangeRules : public PluginTest {};

TEST_F(RangeRules, AKernelWithoutOffsetsGetsNoRangeReversedOrPastAnArray) {
  // The factor array is the shortest, the source the longest, the target between them.
  std::vector<double> factors(5, 1.0);
  std::vector<double> source(4 * 9, 1.0);
  std::vector<double> target(4 * 7, 0.0);
  Kernel kernel("REAL3n_REAL_REAL3");
  kernel.bindArray("factor", factors.data(), 5);
  kernel.bindArray("source", source.data(), 9);
  kernel.bindArray("target", target.data(), 7);
  const zynhost::RangeRules rules(kernel.get());
  struct Case {
    Range range;
    RangeFault fault;
    const char* array;  // the array named for PastAnArray
  } cases[] = {
      {{0, 5}, RangeFault::None, nullptr},
      {{5, 5}, RangeFault::None, nullptr},
      {{0, 0}, RangeFault::None, nullptr},
      {{3, 2}, RangeFault::Reversed, nullptr},
      {{kMinusOne, 0}, RangeFault::Reversed, nullptr},
      {{0, 6}, RangeFault::PastAnArray, "factor"},
      {{4, 8}, RangeFault::PastAnArray, "factor"},
      {{9, 12}, RangeFault::PastAnArray, "factor"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "[" << c.range.begin() << ", " << c.range.end() << ")");
    const zynhost::RangeCheck check = rules.check(c.range);
    EXPECT_EQ(check.fault, c.fault);
    EXPECT_EQ(check.array != nullptr ? std::string(check.array->getName().c_str()) : "",
              c.array != nullptr ? c.array : "");
  }
  ASSERT_TRUE(rules.defaultDomain());
  EXPECT_EQ(rules.defaultDomain()->begin(), 0u);
  EXPECT_EQ(rules.defaultDomain()->end(), 7u);
}

TEST_F(RangeRules, TheArraysAreReadAsBoundAtEachCheck) {
  std::vector<double> source(8, 1.0);
  std::vector<double> target(8, 0.0);
  Kernel kernel("REALn__REAL_REALn");
  kernel.setScalar("factor", 1.0);
  kernel.bindArray("source", source.data(), 8);
  kernel.bindArray("target", target.data(), 8);
  const zynhost::RangeRules rules(kernel.get());
  EXPECT_EQ(rules.check({0, 8}).fault, RangeFault::None);
  kernel.bindArray("target", target.data(), 3);
  EXPECT_EQ(rules.check({0, 8}).fault, RangeFault::PastAnArray);
  EXPECT_EQ(std::string(rules.check({0, 8}).array->getName().c_str()), "target");
  EXPECT_EQ(rules.defaultDomain()->end(), 3u);
}

TEST_F(RangeRules, AKernelWithOffsetsTakesAnyRange) {
  std::vector<double> source(3, 1.0);
  std::vector<double> target(2, 0.0);
  for (const char* name : {"REALn_REAL_REALn_offset", "REAL3n_REALn_REAL3n_offset"}) {
    SCOPED_TRACE(name);
    Kernel kernel(name);
    kernel.bindArray("source", source.data(), 0);
    kernel.bindArray("target", target.data(), 0);
    const zynhost::RangeRules rules(kernel.get());
    for (const Range range : {Range(0, 100), Range(7, 2), Range(kMinusOne, kMinusOne)}) {
      EXPECT_EQ(rules.check(range).fault, RangeFault::None);
      EXPECT_EQ(rules.check(range).array, nullptr);
    }
  }
}

// A task made by hand, with an array named otherwise than "target".
class NoTarget : public zyn::Task {
 public:
  NoTarget() : Task(zyn::Name("NoTarget")) {}
};

TEST(RangeRulesOfATask, ATaskWithoutAnArrayTargetHasNoDefaultDomain) {
  NoTarget task;
  EXPECT_FALSE(zynhost::RangeRules(task).defaultDomain());
  EXPECT_EQ(zynhost::RangeRules(task).check({0, 4}).fault, RangeFault::None);
}

}  // namespace
}  // namespace zyntest
