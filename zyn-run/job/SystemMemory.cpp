/*
 * Starts from the largest 64-bit value, so that each source can only lower it: first the kernel's
 * figure, then the process's address-space limit.
 */
#include "SystemMemory.h"

#include <sys/resource.h>

#include <algorithm>
#include <fstream>
#include <limits>
#include <string>

namespace zynrun {

std::uint64_t availableMemoryBytes() {
  std::uint64_t available = std::numeric_limits<std::uint64_t>::max();
  std::ifstream info("/proc/meminfo");
  std::string name;
  std::uint64_t kibibytes = 0;
  while (info >> name >> kibibytes) {
    if (name == "MemAvailable:") {
      available = kibibytes * 1024;
      break;
    }
    // Drops the rest of the line, such as the unit "kB", so that the next read starts at a name.
    info.ignore(std::numeric_limits<std::streamsize>::max(), '\n');
  }
  struct rlimit limit {};
  if (::getrlimit(RLIMIT_AS, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY) {
    available = std::min<std::uint64_t>(available, limit.rlim_cur);
  }
  return available;
}

}  // namespace zynrun
