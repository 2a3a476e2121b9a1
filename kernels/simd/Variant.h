// A loop variant as a table row: the instruction set it needs, the run-time test for it and the
// function. A table lists the variants of one loop from the widest instruction set down; the
// first row whose test passes on this processor, and whose instruction set is not above a cap,
// is the one a process uses.
#pragma once

#include <iterator>

namespace axpy::simd {

// Ordered from the narrowest: a cap admits its own set and every narrower one.
enum class InstructionSet { kPlain, kSse2, kAvx2, kAvx512 };

// The name of an instruction set in test and benchmark output.
constexpr const char* nameOf(InstructionSet set) {
  switch (set) {
    case InstructionSet::kAvx512:
      return "AVX-512F";
    case InstructionSet::kAvx2:
      return "AVX2";
    case InstructionSet::kSse2:
      return "SSE2";
    case InstructionSet::kPlain:
      break;
  }
  return "plain";
}

// Run-time tests, asked of the processor, never taken from the build machine. The AVX-512 loops
// use AVX-512F alone; the test includes the system saving its registers.
inline bool hasAvx512() { return __builtin_cpu_supports("avx512f"); }
inline bool hasAvx2() { return __builtin_cpu_supports("avx2"); }
inline bool hasSse2() { return __builtin_cpu_supports("sse2"); }
inline bool always() { return true; }

// One row of a loop's table. A null loop stands for the kernel's own plain loop.
template <class Loop>
struct Variant {
  InstructionSet set;
  bool (*runsHere)();
  Loop loop;
};

// The first row of table that this processor runs and that cap admits. Every table ends in a
// row that always runs.
template <class Table>
auto widest(const Table& table, InstructionSet cap = InstructionSet::kAvx512) {
  // Selection may run in a module's static initialisation, before the processor's features are
  // otherwise known to be read.
  __builtin_cpu_init();
  for (const auto& row : table) {
    if (row.set <= cap && row.runsHere()) {
      return row;
    }
  }
  return *std::prev(std::end(table));
}

}  // namespace axpy::simd
