// A clock for kernel compute times that costs a few nanoseconds a read: the processor's
// time-stamp counter where it runs at a constant rate, converted to seconds at the rate it has
// shown against steady_clock since the library was loaded; steady_clock elsewhere.
#pragma once

#include <x86intrin.h>

#include <cstdint>

namespace zynhost {

// True where the time-stamp counter ticks at a constant rate.
extern const bool g_useCounter;
std::uint64_t steadyNanoseconds();

// A point in time in the clock's own ticks.
inline std::uint64_t clockTicks() { return g_useCounter ? __rdtsc() : steadyNanoseconds(); }
// Seconds from start to now.
double secondsSince(std::uint64_t start);

}  // namespace zynhost
