#include "PlainLoops.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <iomanip>
#include <sstream>

namespace zyntest {
namespace {

// The window of one array in the offset kernels: [begin + offset, end + offset) modulo 2^32,
// each index cut to count.
struct Window {
  unsigned begin, length;
};
Window windowOf(const Binding& b, unsigned offset, unsigned count) {
  const unsigned first = std::min(b.begin + offset, count);
  const unsigned last = std::min(b.end + offset, count);
  return {first, first < last ? last - first : 0};
}

// The plain loops. Each element reads everything it needs, the factor afresh, before its
// first write, so reads of shared storage see the writes of earlier elements.
void axpyVec3(Arena& a, std::size_t s, std::size_t f, std::size_t t) {
  const Value px = a[s] * a[f];
  const Value py = a[s + 1] * a[f];
  const Value pz = a[s + 2] * a[f];
  a[t] = px + a[t];
  a[t + 1] = py + a[t + 1];
  a[t + 2] = pz + a[t + 2];
}

void plainReals(Arena& a, const Binding& b) {
  for (unsigned i = b.begin; i < b.end; ++i) {
    a[b.target + i] = a[b.source + i] * a[b.factor] + a[b.target + i];
  }
}

void plainVec3s(Arena& a, const Binding& b) {
  for (unsigned i = b.begin; i < b.end; ++i) {
    axpyVec3(a, b.source + kVec3Doubles * i, b.factor, b.target + kVec3Doubles * i);
  }
}

void plainVec3sDot(Arena& a, const Binding& b) {
  const std::size_t f = b.factor;
  for (unsigned i = b.begin; i < b.end; ++i) {
    const std::size_t s = b.source + kVec3Doubles * i;
    const std::size_t t = b.target + kVec3Doubles * i;
    const Value d = ((a[s] * a[f]) + (a[s + 1] * a[f + 1])) + (a[s + 2] * a[f + 2]);
    for (std::size_t c = 0; c < 3; ++c) {
      a[t + c] = a[t + c] + d;
    }
  }
}

void plainVec3sPerElement(Arena& a, const Binding& b) {
  for (unsigned i = b.begin; i < b.end; ++i) {
    axpyVec3(a, b.source + kVec3Doubles * i, b.factor + i, b.target + kVec3Doubles * i);
  }
}

void plainMatrices(Arena& a, const Binding& b) {
  for (unsigned i = b.begin; i < b.end; ++i) {
    const std::size_t s = b.source + kVec3Doubles * i;
    const std::size_t t = b.target + kVec3Doubles * i;
    std::vector<Value> rows;
    for (std::size_t r = 0; r < 3; ++r) {
      const std::size_t m = b.factor + kMatrixDoubles * i + kVec3Doubles * r;
      rows.push_back(((a[m] * a[s]) + (a[m + 1] * a[s + 1])) + (a[m + 2] * a[s + 2]));
    }
    for (std::size_t c = 0; c < 3; ++c) {
      a[t + c] = a[t + c] + rows[c];
    }
  }
}

void plainRealsOffset(Arena& a, const Binding& b) {
  const Window sw = windowOf(b, b.sourceOffset, b.sourceCount);
  const Window tw = windowOf(b, b.targetOffset, b.targetCount);
  for (unsigned m = 0; m < std::min(sw.length, tw.length); ++m) {
    const std::size_t t = b.target + tw.begin + m;
    a[t] = a[b.source + sw.begin + m] * a[b.factor] + a[t];
  }
}

void plainVec3sOffset(Arena& a, const Binding& b) {
  const Window sw = windowOf(b, b.sourceOffset, b.sourceCount);
  const Window tw = windowOf(b, b.targetOffset, b.targetCount);
  for (unsigned m = 0; m < std::min(sw.length, tw.length); ++m) {
    axpyVec3(a, b.source + kVec3Doubles * (sw.begin + m), b.factor,
             b.target + kVec3Doubles * (tw.begin + m));
  }
}

void plainVec3sPerElementOffset(Arena& a, const Binding& b) {
  const Window sw = windowOf(b, b.sourceOffset, b.sourceCount);
  const Window tw = windowOf(b, b.targetOffset, b.targetCount);
  const Window fw = windowOf(b, b.factorOffset, b.factorCount);
  for (unsigned m = 0; m < std::min({sw.length, tw.length, fw.length}); ++m) {
    axpyVec3(a, b.source + kVec3Doubles * (sw.begin + m), b.factor + fw.begin + m,
             b.target + kVec3Doubles * (tw.begin + m));
  }
}

}  // namespace

std::string hexBits(std::uint64_t bits) {
  std::ostringstream out;
  out << "0x" << std::hex << std::setw(16) << std::setfill('0') << bits;
  return out.str();
}

void runPlainLoop(const CataloguedKernel& k, Arena& arena, const Binding& b) {
  switch (k.factor) {
    case FactorKind::Real:
      if (k.stride == 1) {
        k.hasOffsets() ? plainRealsOffset(arena, b) : plainReals(arena, b);
      } else {
        k.hasOffsets() ? plainVec3sOffset(arena, b) : plainVec3s(arena, b);
      }
      return;
    case FactorKind::Vec3:
      plainVec3sDot(arena, b);
      return;
    case FactorKind::RealArray:
      k.hasOffsets() ? plainVec3sPerElementOffset(arena, b) : plainVec3sPerElement(arena, b);
      return;
    case FactorKind::MatrixArray:
      plainMatrices(arena, b);
      return;
  }
}

void expectPlainLoopResult(const CataloguedKernel& k, const std::vector<double>& before,
                           const std::vector<double>& actual, const Binding& b) {
  ASSERT_EQ(actual.size(), before.size());
  Arena expected(before.begin(), before.end());
  runPlainLoop(k, expected, b);
  int reported = 0;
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
  std::vector<double> actual = arena;
  runKernel(k, actual, b);
  expectPlainLoopResult(k, arena, actual, b);
}

}  // namespace zyntest
