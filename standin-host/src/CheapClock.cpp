#include "CheapClock.h"

#include <cpuid.h>
#include <x86intrin.h>

#include <algorithm>
#include <atomic>
#include <chrono>

namespace zynhost {
namespace {

using Steady = std::chrono::steady_clock;

// How old the first reading must be before the counter's rate is taken as known: old enough
// for a relative error around 1e-5 from steady_clock's resolution.
constexpr auto kCalibration = std::chrono::milliseconds(10);

// True if the time-stamp counter ticks at a constant rate through frequency and sleep states.
bool hasInvariantCounter() {
  unsigned eax = 0, ebx = 0, ecx = 0, edx = 0;
  constexpr unsigned kPowerManagementLeaf = 0x8000'0007;
  constexpr unsigned kInvariantCounterBit = 1u << 8;
  return __get_cpuid(kPowerManagementLeaf, &eax, &ebx, &ecx, &edx) &&
         (edx & kInvariantCounterBit) != 0;
}

// Both clocks at one moment: steady_clock between two counter reads, taken at the counter's
// midpoint, from the closest of a few tries, so that a thread preempted between the reads
// does not skew the rate by the time it lost.
struct Reading {
  Steady::time_point time;
  std::uint64_t ticks;
};

Reading readBoth() {
  constexpr int kTries = 8;
  Reading best{};
  std::uint64_t bestGap = UINT64_MAX;
  for (int i = 0; i < kTries; ++i) {
    const std::uint64_t before = __rdtsc();
    const Steady::time_point time = Steady::now();
    const std::uint64_t gap = __rdtsc() - before;
    if (gap < bestGap) {
      bestGap = gap;
      best = {time, before + gap / 2};
    }
  }
  return best;
}

// Both clocks read at load; the counter's rate follows from a later reading of both.
const Reading g_first = readBoth();

}  // namespace

const bool g_useCounter = hasInvariantCounter();
std::atomic<double> g_knownSecondsPerTick{g_useCounter ? 0.0 : 1e-9};

std::uint64_t steadyNanoseconds() {
  return static_cast<std::uint64_t>(
      std::chrono::duration_cast<std::chrono::nanoseconds>(Steady::now().time_since_epoch())
          .count());
}

double secondsWhileCalibrating(std::uint64_t elapsed) {
  if (!g_useCounter) {
    return static_cast<double>(elapsed) * 1e-9;
  }
  const Reading now = readBoth();
  const Steady::duration sinceFirst = now.time - g_first.time;
  const std::uint64_t ticks = std::max<std::uint64_t>(now.ticks - g_first.ticks, 1);
  const double rate =
      std::chrono::duration<double>(sinceFirst).count() / static_cast<double>(ticks);
  if (sinceFirst >= kCalibration) {
    g_knownSecondsPerTick.store(rate, std::memory_order_relaxed);
  }
  return static_cast<double>(elapsed) * rate;
}

}  // namespace zynhost
