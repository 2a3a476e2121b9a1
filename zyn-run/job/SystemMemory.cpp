/*
 * Estimates the memory this process may still take and refuses a job whose buffers need more. Each
 * source gives a byte count, or the largest value when it has nothing to say, and the smallest one
 * wins. Control groups are found from the process's own list, then followed upwards, since a
 * parent's limit binds its children too.
 */
#include "SystemMemory.h"

#include <sys/resource.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <limits>
#include <optional>
#include <stdexcept>
#include <string>

#include "Wording.h"

namespace zynrun {
namespace {

namespace fs = std::filesystem;

// Stands for "no limit known": as the largest value it never wins a std::min, so a silent source
// changes nothing.
constexpr std::uint64_t kUnlimited = std::numeric_limits<std::uint64_t>::max();

// Reads lines such as "MemAvailable: 2048 kB", which gives 2097152 bytes. A line whose second
// field is not a number ends the search with no result.
std::optional<std::uint64_t> meminfoAvailable(const fs::path& meminfo) {
  std::ifstream info(meminfo);
  std::string name;
  std::uint64_t kibibytes = 0;
  while (info >> name >> kibibytes) {
    if (name == "MemAvailable:") {
      return kibibytes * 1024;
    }
    // Skips the unit, which would otherwise be read as the next line's name.
    info.ignore(std::numeric_limits<std::streamsize>::max(), '\n');
  }
  return std::nullopt;
}

// The number in the file, or nothing for a missing file, "max" or a value that is not one.
std::optional<std::uint64_t> numberIn(const fs::path& file) {
  std::ifstream in(file);
  std::uint64_t value = 0;
  if (in >> value) {
    return value;
  }
  return std::nullopt;
}

// The room that group and each group above it up to root leave: limit less usage.
std::uint64_t groupRoom(const fs::path& root, const std::string& group, const char* limitFile,
                        const char* usageFile) {
  std::uint64_t room = kUnlimited;
  // The leading slash has to go, because joining an absolute path to root would replace root
  // altogether.
  fs::path relative = fs::path(group).relative_path();
  while (true) {
    const fs::path folder = root / relative;
    const std::optional<std::uint64_t> limit = numberIn(folder / limitFile);
    if (limit) {
      // A limit without a readable usage counts in full.
      const std::uint64_t usage = numberIn(folder / usageFile).value_or(0);
      // Usage can be above the limit; with 100 and 120 the room is 0, where the unsigned
      // difference would wrap to a huge number.
      room = std::min(room, *limit > usage ? *limit - usage : 0);
    }
    // Tested after the folder is read, so root itself is included: "/a/b" visits a/b, a and then
    // root.
    if (relative.empty()) {
      return room;
    }
    relative = relative.parent_path();
  }
}

// The room of the process's groups as /proc/self/cgroup lists them: "0::/path" for v2,
// "N:memory:/path" (perhaps among other controllers) for v1's memory controller.
std::uint64_t controlGroupRoom(const MemorySources& sources) {
  std::ifstream lines(sources.ownGroups);
  std::uint64_t room = kUnlimited;
  for (std::string line; std::getline(lines, line);) {
    const std::size_t first = line.find(':');
    const std::size_t second = first == std::string::npos ? first : line.find(':', first + 1);
    if (second == std::string::npos) {
      continue;
    }
    // For "4:cpu,memory:/x" this is "cpu,memory" and the group is "/x". The group runs to the end
    // of the line, so a colon in its path is kept.
    const std::string controllers = line.substr(first + 1, second - first - 1);
    const std::string group = line.substr(second + 1);
    if (controllers.empty()) {
      room = std::min(room, groupRoom(sources.groupRoot, group, "memory.max", "memory.current"));
      continue;
    }
    // The added commas make the search match a whole controller name, wherever it stands in the
    // list.
    const std::string listed = "," + controllers + ",";
    if (listed.find(",memory,") != std::string::npos) {
      room = std::min(room, groupRoom(sources.groupRoot / "memory", group, "memory.limit_in_bytes",
                                      "memory.usage_in_bytes"));
    }
  }
  return room;
}

std::string gibibytes(std::uint64_t bytes) {
  char text[32];
  std::snprintf(text, sizeof text, "%.1f GiB", static_cast<double>(bytes) / (1u << 30));
  return text;
}

}  // namespace

std::uint64_t availableMemoryBytes(const MemorySources& sources) {
  std::uint64_t available = meminfoAvailable(sources.meminfo).value_or(kUnlimited);
  struct rlimit limit {};
  if (sources.addressLimit && ::getrlimit(RLIMIT_AS, &limit) == 0 &&
      limit.rlim_cur != RLIM_INFINITY) {
    available = std::min<std::uint64_t>(available, limit.rlim_cur);
  }
  return std::min(available, controlGroupRoom(sources));
}

void checkMemoryFits(std::string_view where, std::size_t buffers, std::uint64_t bytes) {
  const std::uint64_t available = availableMemoryBytes();
  // A request equal to what is available passes, and when no source gives a figure nothing is
  // refused.
  if (bytes > available) {
    throw std::runtime_error(std::string(where) + ": not enough memory for " +
                             plural(buffers, "buffer") + " (" + gibibytes(bytes) +
                             "); the system has " + gibibytes(available) + " available");
  }
}

}  // namespace zynrun
