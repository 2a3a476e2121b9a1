// A clock for kernel compute times that costs a few nanoseconds a read: the processor's
// time-stamp counter where it runs at a constant rate, converted to seconds at the rate it has
// shown against steady_clock since the library was loaded; steady_clock elsewhere.
#pragma once

#include <cstdint>

namespace zynhost {

// A point in time in the clock's own ticks.
std::uint64_t clockTicks();
// Seconds from start to now.
double secondsSince(std::uint64_t start);

}  // namespace zynhost
