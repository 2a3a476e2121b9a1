/*
 * Computes what a kernel should leave in an arena and compares that with what it did leave. The
 * doubles are turned into Values, the plain model runs on them through ArenaMemory, and each
 * actual double is then checked against its Value's patterns.
 */
#include "PlainLoops.h"

#include <gtest/gtest.h>

#include <iomanip>
#include <sstream>

#include "PlainModels.h"

namespace zyntest {
namespace {

// The arena as the plain model's memory, with the arrays where b places them.
struct ArenaMemory {
  using Value = zyntest::Value;

  Arena& arena;
  const Binding& b;

  Value read(Operand operand, std::size_t d) const {
    switch (operand) {
      case Operand::Source:
        return arena[b.source + d];
      case Operand::Target:
        return arena[b.target + d];
      case Operand::Factor:
        // Leaves the switch for the return below, which serves the factor.
        break;
    }
    return arena[b.factor + d];
  }
  // Writes go to the target alone; source and factor change only where b makes them overlap it.
  void write(std::size_t d, const Value& value) { arena[b.target + d] = value; }
};

}  // namespace

std::string hexBits(std::uint64_t bits) {
  std::ostringstream out;
  out << "0x" << std::hex << std::setw(16) << std::setfill('0') << bits;
  return out.str();
}

void runPlainLoop(const CataloguedKernel& k, Arena& arena, const Binding& b) {
  ArenaMemory memory{arena, b};
  const ModelCall call{b.begin,        b.end,         b.sourceOffset, b.targetOffset,
                       b.factorOffset, b.sourceCount, b.targetCount,  b.factorCount};
  runPlainLoop(k, memory, call);
}

void expectPlainLoopResult(const CataloguedKernel& k, const std::vector<double>& before,
                           const std::vector<double>& actual, const Binding& b) {
  // A size mismatch returns here, before the loop could index past the end of actual.
  ASSERT_EQ(actual.size(), before.size());
  Arena expected(before.begin(), before.end());
  runPlainLoop(k, expected, b);
  int reported = 0;
  // Stops after five differences, so one wrong kernel does not flood the log.
  for (std::size_t i = 0; i < before.size() && reported < 5; ++i) {
    if (!expected[i].allows(actual[i])) {
      ADD_FAILURE() << "arena double " << i << " is " << hexBits(bitsOf(actual[i])) << ", expected "
                    << expected[i].describe() << " (was " << hexBits(bitsOf(before[i])) << ")";
      ++reported;
    }
  }
}

void expectKernelMatchesPlainLoop(const CataloguedKernel& k, const std::vector<double>& arena,
                                  const Binding& b) {
  // The kernel gets a copy because the model needs the untouched values as its starting point.
  std::vector<double> actual = arena;
  runKernel(k, actual, b);
  expectPlainLoopResult(k, arena, actual, b);
}

}  // namespace zyntest
