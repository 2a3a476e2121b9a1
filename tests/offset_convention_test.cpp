// The offset convention as the host reads it: which parameters are offsets, and how many
// target elements a range call updates. The counts are checked against what the offset
// kernels themselves write, on their own cases: shifted, cut, empty and wrapping windows.
#include <set>
#include <string>
#include <vector>

#include "PluginTest.h"
#include "TestValues.h"
#include "zynhost/OffsetConvention.h"

namespace zyntest {
namespace {

using Range = zyn::IndexRangeT<unsigned>;

// Added as an offset it shifts down by one: 3 + (2^32 - 1) is 2 modulo 2^32, while 0 becomes 2^32
// - 1 itself.
constexpr unsigned kMinusOne = 4'294'967'295;  // 2^32 - 1

// Begin and end are shifted and cut independently of each other. For [0, 3) with offset 2^32 - 1
// and count 6, begin becomes 2^32 - 1 and is cut to 6, end becomes 2, and the window [6, 2) holds
// nothing.
TEST(OffsetConvention, WindowsShiftModulo2To32AndAreCutToTheCount) {
  struct Case {
    Range range;
    unsigned offset, count;
    Range window;
    // True in the rows where the end's sum passes 2^32 and the begin's does not. For [1, 3) both
    // sums pass it, so the window [0, 2) is whole and this is false.
    bool wraps;
  } cases[] = {
      {{0, 3}, 2, 5, {2, 5}, false},         {{0, 4}, 1, 3, {1, 3}, false},
      {{3, 6}, kMinusOne, 6, {2, 5}, false}, {{0, 3}, kMinusOne, 6, {6, 2}, true},
      {{1, 3}, kMinusOne, 6, {0, 2}, false}, {{0, 1}, kMinusOne, 6, {6, 0}, true},
      {{5, 2}, kMinusOne, 6, {4, 1}, false}, {{4, 4}, kMinusOne, 6, {3, 3}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message()
                 << "[" << c.range.begin() << ", " << c.range.end() << ") + " << c.offset);
    const Range window = zynhost::windowOf(c.range, c.offset, c.count);
    EXPECT_EQ(window.begin(), c.window.begin());
    EXPECT_EQ(window.end(), c.window.end());
    // Takes no count, since wrapping is a matter of the sums before they are cut.
    EXPECT_EQ(zynhost::windowWraps(c.range, c.offset), c.wraps);
  }
}

// A suite name of its own, because GoogleTest does not allow TEST and TEST_F in the same suite.
class OffsetConventionOfKernels : public PluginTest {};

TEST_F(OffsetConventionOfKernels, OffsetsAreTheUIntScalarsNamedAfterAnArray) {
  struct Case {
    const char* kernel;
    // A set, so the order in which a kernel declares its offsets does not matter here.
    std::set<std::string> offsets;
  } cases[] = {
      {"REALn__REAL_REALn", {}},
      {"REAL3n_REAL_REAL3", {}},
      {"REALn_REAL_REALn_offset", {"sourceOffset", "targetOffset"}},
      {"REAL3n_REAL_REAL3n_offset", {"sourceOffset", "targetOffset"}},
      {"REAL3n_REALn_REAL3n_offset", {"factorOffset", "sourceOffset", "targetOffset"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.kernel);
    Kernel kernel(c.kernel);
    std::set<std::string> offsets;
    for (const zyn::Parameter* parameter : kernel.get().getParameters()) {
      if (zynhost::isOffsetParameter(*parameter)) {
        offsets.insert(parameter->getName().c_str());
      }
    }
    EXPECT_EQ(offsets, c.offsets);
    EXPECT_EQ(zynhost::hasOffsetParameters(kernel.get()), !c.offsets.empty());
  }
}

// One range call on an offset kernel. Counts are in elements, not doubles, and the factor's offset
// is used only when factorCount is not 0.
struct CountCase {
  const char* name;
  const char* kernel;
  Range range;
  unsigned sourceCount, targetCount, factorCount;  // factorCount 0: a scalar factor
  unsigned sourceOffset, targetOffset, factorOffset;
  // The size of the shortest window. In "target window cut" the source window [0, 4) has four
  // elements, but the target window [1, 5) is cut to [1, 3), so two are updated.
  unsigned updated;
};

// A shift below zero matters only where it splits the range: with offset 2^32 - 1, [3, 6) reads
// source [2, 5) and updates three elements, while [0, 3) gets the empty window [6, 2) and updates
// none.
const CountCase kCountCases[] = {
    {"source shifted by 2", "REALn_REAL_REALn_offset", {0, 3}, 5, 3, 0, 2, 0, 0, 3},
    {"target window cut", "REALn_REAL_REALn_offset", {0, 4}, 4, 3, 0, 0, 1, 0, 2},
    {"range past the target", "REALn_REAL_REALn_offset", {2, 5}, 6, 4, 0, 0, 0, 0, 2},
    {"offset at the source count", "REALn_REAL_REALn_offset", {0, 3}, 5, 3, 0, 5, 0, 0, 0},
    {"offset past the target count", "REAL3n_REAL_REAL3n_offset", {0, 3}, 3, 3, 0, 0, 9, 0, 0},
    {"wrap before the range", "REALn_REAL_REALn_offset", {3, 6}, 6, 6, 0, kMinusOne, 0, 0, 3},
    {"wrap inside the range", "REALn_REAL_REALn_offset", {0, 3}, 6, 6, 0, kMinusOne, 0, 0, 0},
    {"wrap of the target", "REAL3n_REAL_REAL3n_offset", {1, 4}, 4, 4, 0, 0, kMinusOne, 0, 3},
    {"reversed range", "REALn_REAL_REALn_offset", {5, 2}, 6, 6, 0, 0, 0, 0, 0},
    {"empty range", "REAL3n_REALn_REAL3n_offset", {2, 2}, 4, 4, 4, 0, 0, 0, 0},
    {"short factor array", "REAL3n_REALn_REAL3n_offset", {0, 4}, 4, 4, 2, 0, 0, 0, 2},
    {"factor shifted by 1", "REAL3n_REALn_REAL3n_offset", {0, 2}, 2, 2, 3, 0, 0, 1, 2},
    {"factor wraps inside", "REAL3n_REALn_REAL3n_offset", {0, 4}, 4, 4, 4, 0, 0, kMinusOne, 0},
    {"Vec3 source shifted by 1", "REAL3n_REAL_REAL3n_offset", {0, 1}, 2, 1, 0, 1, 0, 0, 1},
};

TEST_F(OffsetConventionOfKernels, TheCountIsTheNumberOfTargetsTheKernelWrites) {
  for (const CountCase& c : kCountCases) {
    SCOPED_TRACE(c.name);
    const bool vectors = std::string(c.kernel).starts_with("REAL3n");
    // A Vec3 element takes up four doubles, so element i begins at double 4 * i.
    const unsigned stride = vectors ? 4 : 1;
    // Nonzero sources and factors, zero targets: a target changes exactly when it is updated.
    std::vector<double> source(std::size_t{c.sourceCount} * stride, 1.5);
    std::vector<double> target(std::size_t{c.targetCount} * stride, 0.0);
    std::vector<double> factors(c.factorCount, 2.0);
    Kernel kernel(c.kernel);
    kernel.bindArray("source", source.data(), c.sourceCount);
    kernel.bindArray("target", target.data(), c.targetCount);
    kernel.setScalar("sourceOffset", c.sourceOffset);
    kernel.setScalar("targetOffset", c.targetOffset);
    if (c.factorCount != 0) {
      kernel.bindArray("factor", factors.data(), c.factorCount);
      kernel.setScalar("factorOffset", c.factorOffset);
    } else {
      kernel.setScalar("factor", 2.0);
    }
    // Asked after all bindings, because the answer depends on the bound lengths and offsets, and
    // the call itself is given only the kernel and the range.
    const std::uint64_t counted = zynhost::elementsUpdated(kernel.get(), c.range);
    kernel.run(c.range.begin(), c.range.end());
    unsigned written = 0;
    for (unsigned i = 0; i < c.targetCount; ++i) {
      // The first double of an element stands for all of it: an update adds 2.0 * 1.5 = 3 to a
      // zero.
      written += target[std::size_t{i} * stride] != 0.0 ? 1 : 0;
    }
    // Kernel and host are each held to the count in the table, so they cannot pass by agreeing on
    // the same wrong number.
    EXPECT_EQ(written, c.updated);
    EXPECT_EQ(counted, c.updated);
  }
}

}  // namespace
}  // namespace zyntest
