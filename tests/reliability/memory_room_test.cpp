// The room that zyn-run's memory check finds, read from a fake /proc and cgroup folder: the
// least of MemAvailable and, for the process's group and each group above it, limit less usage,
// under cgroup v2 and v1.
#include <stdlib.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>

#include "SystemMemory.h"
#include "gtest/gtest.h"

namespace zynrun {
namespace {

namespace fs = std::filesystem;

constexpr std::uint64_t kGiB = std::uint64_t{1} << 30;

class MemoryRoom : public ::testing::Test {
 protected:
  MemoryRoom() {
    std::string pattern = (fs::temp_directory_path() / "zyn-run-memory-XXXXXX").string();
    m_folder = mkdtemp(pattern.data());
  }
  ~MemoryRoom() override { fs::remove_all(m_folder); }

  // The sources of a system with 16 GiB available, the process in group, and files (path under
  // the cgroup root, content) as given.
  MemorySources system(const std::string& groupLine,
                       const std::map<std::string, std::string>& files) const {
    fs::remove_all(m_folder);
    fs::create_directories(m_folder / "cgroup");
    std::ofstream(m_folder / "meminfo") << "MemTotal: 33554432 kB\n"
                                        << "MemFree: 1048576 kB\n"
                                        << "MemAvailable: 16777216 kB\n";
    std::ofstream(m_folder / "self-cgroup") << groupLine << "\n";
    for (const auto& [path, content] : files) {
      fs::create_directories((m_folder / "cgroup" / path).parent_path());
      std::ofstream(m_folder / "cgroup" / path) << content << "\n";
    }
    return {m_folder / "meminfo", m_folder / "self-cgroup", m_folder / "cgroup", false};
  }

  fs::path m_folder;
};

TEST_F(MemoryRoom, TheTightestLimitOfTheGroupAndItsAncestorsCounts) {
  const std::string gib = std::to_string(kGiB);
  struct Case {
    const char* what;
    std::string groupLine;
    std::map<std::string, std::string> files;
    std::uint64_t room;
  } cases[] = {
      {"no limits: what the system has",
       "0::/a/b",
       {{"a/b/memory.max", "max"}, {"a/memory.max", "max"}},
       16 * kGiB},
      {"v2, own group",
       "0::/a/b",
       {{"a/b/memory.max", std::to_string(4 * kGiB)}, {"a/b/memory.current", gib}},
       3 * kGiB},
      {"v2, the parent tighter",
       "0::/a/b",
       {{"a/b/memory.max", std::to_string(8 * kGiB)},
        {"a/b/memory.current", gib},
        {"a/memory.max", std::to_string(3 * kGiB)},
        {"a/memory.current", std::to_string(2 * kGiB)}},
       kGiB},
      {"v2, usage past the limit",
       "0::/a",
       {{"a/memory.max", gib}, {"a/memory.current", std::to_string(2 * kGiB)}},
       0},
      {"v2, the limit above what the system has",
       "0::/a",
       {{"a/memory.max", std::to_string(64 * kGiB)}},
       16 * kGiB},
      {"v1, memory among other controllers",
       "4:cpu,memory:/job",
       {{"memory/job/memory.limit_in_bytes", std::to_string(6 * kGiB)},
        {"memory/job/memory.usage_in_bytes", std::to_string(2 * kGiB)},
        {"memory/memory.limit_in_bytes", "9223372036854771712"}},
       4 * kGiB},
      {"v1 without the memory controller",
       "3:cpu:/job",
       {{"memory/job/memory.limit_in_bytes", gib}},
       16 * kGiB},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(availableMemoryBytes(system(c.groupLine, c.files)), c.room);
  }
}

}  // namespace
}  // namespace zynrun
