// Every kernel, run through the host, against a plain loop written here, bit for bit: sizes
// around the vector widths, misaligned starts, NaN payloads, infinities, signed zeros and
// subnormals, Vec3 padding that must keep its bits, and storage shared in ways where the
// kernel's own writes reach its later reads. All arrays and scalars live in one arena of
// doubles, so aliasing is a matter of offsets; after a run the kernel's arena must hold what
// the plain loop leaves in a copy of it, padding and everything outside the range included.
#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "KernelArena.h"
#include "KernelCatalogue.h"
#include "PlainLoops.h"

namespace zyntest {
namespace {

using FastPath = PluginTest;

TEST_F(FastPath, SeparateOrIdenticalArraysGiveThePlainLoopsBits) {
  struct Variant {
    const char* what;
    double (*value)(std::mt19937_64&);
    bool sourceIsTarget;
    std::size_t shift;  // doubles past a multiple of four where the arrays start
  } variants[] = {
      {"special values", randomValue, false, 0},
      {"special values, arrays off Vec3 boundaries", randomValue, false, 1},
      {"special values, source is target", randomValue, true, 0},
      {"ordinary values", ordinaryValue, false, 0},
      {"ordinary values, source is target, off Vec3 boundaries", ordinaryValue, true, 1},
  };
  const unsigned sizes[] = {0,  1,  2,  3,  4,  5,  6,  7,  8,  9,  10,
                            11, 12, 13, 14, 15, 16, 17, 31, 64, 100};
  std::uint64_t seed = 1;
  for (const CataloguedKernel& k : kernelCatalogue()) {
    for (const Variant& variant : variants) {
      for (unsigned size : sizes) {
        for (unsigned start : {0u, 1u, 3u}) {
          SCOPED_TRACE(std::string(k.implementation) + ", " + variant.what + ", range [" +
                       std::to_string(start) + ", " + std::to_string(start + size) + "), seed " +
                       std::to_string(seed));
          Binding b = separateArrays(k, start + size, variant.shift);
          b.begin = start;
          if (variant.sourceIsTarget) {
            b.source = b.target;
          }
          expectKernelMatchesPlainLoop(k, randomArena(arenaSize(k, b), seed++, variant.value), b);
        }
      }
    }
  }
}

// Storage shared so that the kernel's writes may reach its own later reads: the results must be
// the plain loop's, element by element in ascending order with the factor read afresh. Ordinary
// values make every difference visible.
TEST_F(FastPath, WritesThatReachLaterReadsGiveThePlainLoopsResults) {
  constexpr unsigned kCount = 19;
  struct Case {
    const char* what;
    const char* implementation;
    void (*share)(Binding&);  // rebinds parameters of separate arrays into shared storage
  } cases[] = {
      {"factor is target element 5", "REALn__REAL_REALn",
       [](Binding& b) { b.factor = b.target + 5; }},
      {"factor is the first target element", "REALn__REAL_REALn",
       [](Binding& b) { b.factor = b.target + b.begin; }},
      {"factor is y of target element 5", "REAL3n_REAL_REAL3n",
       [](Binding& b) { b.factor = b.target + kVec3Doubles * 5 + 1; }},
      {"factor is target element 5", "REAL3n_REAL3_REAL3n",
       [](Binding& b) { b.factor = b.target + kVec3Doubles * 5; }},
      {"factor is the first target element", "REAL3n_REAL3_REAL3n",
       [](Binding& b) { b.factor = b.target + kVec3Doubles * b.begin; }},
      {"factor array inside the target", "REAL3n_REAL_REAL3",
       [](Binding& b) { b.factor = b.target + 6; }},
      {"matrices inside the target", "REAL3n_3x3n_REAL3n",
       [](Binding& b) { b.factor = b.target + kVec3Doubles; }},
      // Matrix 8 starts at target element 0, so matrices 9 to 11 hold entries of target
      // elements that earlier elements have written: a loop that reads them early gets stale
      // entries.
      {"matrices starting eight matrices below the target", "REAL3n_3x3n_REAL3n",
       [](Binding& b) { b.factor = b.target - 8 * kMatrixDoubles; }},
      {"factor is target element 5", "REALn_REAL_REALn_offset",
       [](Binding& b) { b.factor = b.target + 5; }},
      {"factor is z of target element 5", "REAL3n_REAL_REAL3n_offset",
       [](Binding& b) { b.factor = b.target + kVec3Doubles * 5 + 2; }},
      {"factor window inside the target window", "REAL3n_REALn_REAL3n_offset",
       [](Binding& b) { b.factor = b.target + 9; }},
      {"source one element above the target", "REALn__REAL_REALn",
       [](Binding& b) { b.source = b.target + 1; }},
      {"source one element below the target", "REALn__REAL_REALn",
       [](Binding& b) { b.source = b.target - 1; }},
      {"source three elements below the target", "REALn__REAL_REALn",
       [](Binding& b) { b.source = b.target - 3; }},
      {"source one element below the target", "REAL3n_REAL_REAL3n",
       [](Binding& b) { b.source = b.target - kVec3Doubles; }},
      {"source one double above the target", "REAL3n_REAL_REAL3n",
       [](Binding& b) { b.source = b.target + 1; }},
      {"source one element below the target", "REAL3n_REAL3_REAL3n",
       [](Binding& b) { b.source = b.target - kVec3Doubles; }},
      {"source two doubles below the target", "REAL3n_REAL3_REAL3n",
       [](Binding& b) { b.source = b.target - 2; }},
      {"source one element below the target", "REAL3n_REAL_REAL3",
       [](Binding& b) { b.source = b.target - kVec3Doubles; }},
      {"source one element above the target", "REAL3n_3x3n_REAL3n",
       [](Binding& b) { b.source = b.target + kVec3Doubles; }},
      {"source one element below the target", "REAL3n_3x3n_REAL3n",
       [](Binding& b) { b.source = b.target - kVec3Doubles; }},
      {"shared storage, target window one above the source window", "REALn_REAL_REALn_offset",
       [](Binding& b) {
         b.source = b.target;
         b.targetOffset = 1;
       }},
      {"shared storage, source window one above the target window", "REALn_REAL_REALn_offset",
       [](Binding& b) {
         b.source = b.target;
         b.sourceOffset = 1;
       }},
      {"shared storage, target window two above the source window", "REAL3n_REAL_REAL3n_offset",
       [](Binding& b) {
         b.source = b.target;
         b.targetOffset = 2;
       }},
      {"shared storage, target window one above the source window", "REAL3n_REALn_REAL3n_offset",
       [](Binding& b) {
         b.source = b.target;
         b.targetOffset = 1;
       }},
  };
  std::uint64_t seed = 1000;
  for (const Case& c : cases) {
    for (unsigned begin : {0u, 2u}) {
      SCOPED_TRACE(std::string(c.implementation) + ": " + c.what + ", range from " +
                   std::to_string(begin));
      const CataloguedKernel& k = catalogued(c.implementation);
      // Room below the target for sources shifted down.
      Binding b = separateArrays(k, kCount, 0);
      b.target += 4 * kVec3Doubles;
      b.factor += 4 * kVec3Doubles;
      b.begin = begin;
      c.share(b);
      expectKernelMatchesPlainLoop(k, randomArena(arenaSize(k, b), seed++, ordinaryValue), b);
    }
  }
}

// The offset kernels over windows of separate arrays: shifted, cut to shorter arrays, past the
// end, wrapped around 2^32, reversed.
TEST_F(FastPath, OffsetWindowsOfSeparateArraysGiveThePlainLoopsBits) {
  constexpr unsigned kWrapDown1 = 0xFFFF'FFFFu;
  struct Case {
    const char* what;
    unsigned sourceOffset, targetOffset, factorOffset;
    int sourceExtra, targetExtra, factorExtra;  // elements more or less than count
    unsigned begin;
    int endExtra;  // end = count + endExtra
  } cases[] = {
      {"source shifted up by one", 1, 0, 0, 1, 0, 0, 0, 0},
      {"target shifted up by three, factor by two", 0, 3, 2, 0, 3, 2, 0, 0},
      {"target window cut by a shorter target", 0, 0, 0, 0, -5, 0, 0, 0},
      {"factor window cut by a shorter factor array", 0, 0, 0, 0, 0, -7, 1, 0},
      {"range past the end of every array", 0, 0, 0, 0, 0, 0, 2, 6},
      {"source offset 2^32 - 1 shifts the source down by one", kWrapDown1, 0, 0, 0, 0, 0, 1, 0},
      {"reversed range", 0, 0, 0, 0, 0, 0, 9, -6},
  };
  std::uint64_t seed = 2000;
  for (const CataloguedKernel* offsetKernel : offsetKernels()) {
    const CataloguedKernel& k = *offsetKernel;
    for (const Case& c : cases) {
      for (unsigned count : {5u, 13u, 40u}) {
        SCOPED_TRACE(std::string(k.implementation) + ": " + c.what + ", " + std::to_string(count) +
                     " elements");
        Binding b = separateArrays(k, count + 8, 1);
        const auto counted = [count](int extra) {
          return static_cast<unsigned>(std::max(0, static_cast<int>(count) + extra));
        };
        b.sourceCount = counted(c.sourceExtra);
        b.targetCount = counted(c.targetExtra);
        b.factorCount = counted(c.factorExtra);
        b.sourceOffset = c.sourceOffset;
        b.targetOffset = c.targetOffset;
        b.factorOffset = c.factorOffset;
        b.begin = c.begin;
        b.end = counted(c.endExtra);
        expectKernelMatchesPlainLoop(k, randomArena(arenaSize(k, b), seed++), b);
      }
    }
  }
}

}  // namespace
}  // namespace zyntest
