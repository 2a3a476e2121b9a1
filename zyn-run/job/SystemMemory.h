// How much memory the system can give this process: what it reports as available
// (MemAvailable in /proc/meminfo), or less under an address-space limit (ulimit -v).
#pragma once

#include <cstdint>

namespace zynrun {

// Bytes; the largest value when the system says nothing.
std::uint64_t availableMemoryBytes();

}  // namespace zynrun
