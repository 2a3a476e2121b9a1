// How much memory the system can give this process: the least of what it reports as available
// (MemAvailable in /proc/meminfo), the address-space limit (ulimit -v) and, for the process's
// control group and each group above it, its memory limit less its usage (cgroup v2 memory.max
// and memory.current, or v1 memory.limit_in_bytes and memory.usage_in_bytes).
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string_view>

namespace zynrun {

// Where the memory check reads: the system's files, or a copy of them laid out alike.
struct MemorySources {
  std::filesystem::path meminfo = "/proc/meminfo";
  std::filesystem::path ownGroups = "/proc/self/cgroup";
  std::filesystem::path groupRoot = "/sys/fs/cgroup";  // v2; v1 controllers beneath it
  bool addressLimit = true;                            // RLIMIT_AS applies
};

// Bytes; the largest value when the sources say nothing.
std::uint64_t availableMemoryBytes(const MemorySources& sources = {});

// Throws a std::runtime_error "WHERE: not enough memory for N buffers (X GiB); the system has Y GiB
// available" when bytes in buffers do not fit in availableMemoryBytes().
void checkMemoryFits(std::string_view where, std::size_t buffers, std::uint64_t bytes);

}  // namespace zynrun
