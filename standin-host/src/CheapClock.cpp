#include "CheapClock.h"

#include <cpuid.h>
#include <x86intrin.h>

#include <chrono>

namespace zynhost {
namespace {

using Steady = std::chrono::steady_clock;

// How long the counter's rate is measured against steady_clock: long enough for a relative
// error around 1e-5.
constexpr auto kCalibration = std::chrono::milliseconds(2);

// True if the time-stamp counter ticks at a constant rate through frequency and sleep states.
bool hasInvariantCounter() {
  unsigned eax = 0, ebx = 0, ecx = 0, edx = 0;
  constexpr unsigned kPowerManagementLeaf = 0x8000'0007;
  constexpr unsigned kInvariantCounterBit = 1u << 8;
  return __get_cpuid(kPowerManagementLeaf, &eax, &ebx, &ecx, &edx) &&
         (edx & kInvariantCounterBit) != 0;
}

const bool g_useCounter = hasInvariantCounter();

std::uint64_t steadyNanoseconds() {
  return static_cast<std::uint64_t>(
      std::chrono::duration_cast<std::chrono::nanoseconds>(Steady::now().time_since_epoch())
          .count());
}

double measureSecondsPerTick() {
  const auto steadyStart = Steady::now();
  const std::uint64_t counterStart = __rdtsc();
  while (Steady::now() - steadyStart < kCalibration) {
  }
  const std::uint64_t counterEnd = __rdtsc();
  const double seconds = std::chrono::duration<double>(Steady::now() - steadyStart).count();
  return seconds / static_cast<double>(counterEnd - counterStart);
}

}  // namespace

std::uint64_t clockTicks() { return g_useCounter ? __rdtsc() : steadyNanoseconds(); }

double secondsSince(std::uint64_t start) {
  const std::uint64_t elapsed = clockTicks() - start;
  if (!g_useCounter) {
    return static_cast<double>(elapsed) * 1e-9;
  }
  static const double secondsPerTick = measureSecondsPerTick();
  return static_cast<double>(elapsed) * secondsPerTick;
}

}  // namespace zynhost
