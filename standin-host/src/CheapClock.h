// A clock for kernel compute times that costs a few nanoseconds a read: the processor's
// time-stamp counter where it runs at a constant rate, converted to seconds at the rate it has
// shown against steady_clock since the library was loaded; steady_clock elsewhere.
#pragma once

#include <x86intrin.h>

#include <atomic>
#include <cstdint>

namespace zynhost {

// True where the time-stamp counter ticks at a constant rate.
extern const bool g_useCounter;
// Seconds per tick once known for good (at once for steady_clock), else 0.
extern std::atomic<double> g_knownSecondsPerTick;
std::uint64_t steadyNanoseconds();
// Seconds in elapsed ticks while the counter's rate is still being measured.
double secondsWhileCalibrating(std::uint64_t elapsed);

// A point in time in the clock's own ticks.
inline std::uint64_t clockTicks() { return g_useCounter ? __rdtsc() : steadyNanoseconds(); }

// Seconds from start to now.
inline double secondsSince(std::uint64_t start) {
  const std::uint64_t elapsed = clockTicks() - start;
  const double secondsPerTick = g_knownSecondsPerTick.load(std::memory_order_relaxed);
  if (secondsPerTick != 0.0) [[likely]] {
    return static_cast<double>(elapsed) * secondsPerTick;
  }
  return secondsWhileCalibrating(elapsed);
}

}  // namespace zynhost
