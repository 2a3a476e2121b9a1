// A loop variant as a table row: the instruction set it needs, the run-time test for it and the
// function. A table lists the variants of one loop from the widest instruction set down; the
// first row whose test passes on this processor is the one a process uses. A build may cap the
// widest instruction set with AXPY_WIDEST_VARIANT (an InstructionSet enumerator, such as kAvx2):
// the wider rows are then left out. Test copies of the plugin are built that way.
#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <type_traits>

namespace axpy::simd {

// Ordered from the narrowest: a cap admits its own set and every narrower one.
enum class InstructionSet { kPlain, kSse2, kAvx2, kAvx512 };

#ifdef AXPY_WIDEST_VARIANT
inline constexpr InstructionSet kWidestBuilt = InstructionSet::AXPY_WIDEST_VARIANT;
#else
inline constexpr InstructionSet kWidestBuilt = InstructionSet::kAvx512;
#endif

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

// The rows of table that this build admits, in its order: the wider ones are left out at
// compile time, so a capped build holds no code of theirs. The plain row is always admitted.
template <const auto& table>
consteval auto admitted() {
  constexpr auto admits = [](const auto& row) { return row.set <= kWidestBuilt; };
  constexpr std::size_t count = std::ranges::count_if(table, admits);
  std::array<std::remove_cvref_t<decltype(table[0])>, count> rows{};
  std::ranges::copy_if(table, rows.begin(), admits);
  return rows;
}

// The first admitted row of table that this processor runs. Every table ends in a row that
// always runs.
template <const auto& table>
auto widest() {
  static constexpr auto rows = admitted<table>();
  // Selection may run in a module's static initialisation, before the processor's features are
  // otherwise known to be read.
  __builtin_cpu_init();
  for (const auto& row : rows) {
    if (row.runsHere()) {
      return row;
    }
  }
  return rows.back();
}

}  // namespace axpy::simd
