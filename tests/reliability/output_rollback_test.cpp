// Writing a job's outputs when renaming one of them into place fails, as it does for a
// destination that cannot be replaced, or when a sync or the summary fails after the moves: the
// destinations renamed get their old files back, those that did not exist are removed, and no
// temporary or kept file stays behind. Also which files and folders are synced.
#include <dlfcn.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "Buffer.h"
#include "Job.h"
#include "NpyFile.h"
#include "OutputFiles.h"
#include "StandardOutput.h"
#include "gtest/gtest.h"

namespace {

// Renames to destinations of these names succeed this many more times, then fail with
// EACCES.
std::map<std::string, int> g_renamesLeft;

// False, and errno EACCES, when a rename to this destination is to fail.
bool renameAllowed(const char* to) {
  const auto limited = g_renamesLeft.find(std::filesystem::path(to).filename().string());
  if (limited != g_renamesLeft.end() && limited->second-- <= 0) {
    errno = EACCES;
    return false;
  }
  return true;
}

}  // namespace

// Stand in for the C library's renames within this program, so that the writer's renames can
// be made to fail.
extern "C" int rename(const char* from, const char* to) noexcept {
  if (!renameAllowed(to)) {
    return -1;
  }
  using Rename = int (*)(const char*, const char*);
  static const auto systemRename = reinterpret_cast<Rename>(dlsym(RTLD_NEXT, "rename"));
  return systemRename(from, to);
}

extern "C" int renameat(int fromFolder, const char* from, int toFolder, const char* to) noexcept {
  if (!renameAllowed(to)) {
    return -1;
  }
  using Rename = int (*)(int, const char*, int, const char*);
  static const auto systemRename = reinterpret_cast<Rename>(dlsym(RTLD_NEXT, "renameat"));
  return systemRename(fromFolder, from, toFolder, to);
}

extern "C" int renameat2(int fromFolder, const char* from, int toFolder, const char* to,
                         unsigned flags) noexcept {
  if (!renameAllowed(to)) {
    return -1;
  }
  using Rename = int (*)(int, const char*, int, const char*, unsigned);
  static const auto systemRename = reinterpret_cast<Rename>(dlsym(RTLD_NEXT, "renameat2"));
  return systemRename(fromFolder, from, toFolder, to, flags);
}

namespace {

// The syncs made, as whether each was of a folder, and which kind fails with EIO.
std::vector<bool> g_syncedFolders;
enum class SyncFailure { None, File, Folder } g_syncFailure = SyncFailure::None;

}  // namespace

extern "C" int fsync(int descriptor) {
  struct stat status {};
  const bool folder = fstat(descriptor, &status) == 0 && S_ISDIR(status.st_mode);
  g_syncedFolders.push_back(folder);
  if (g_syncFailure == (folder ? SyncFailure::Folder : SyncFailure::File)) {
    errno = EIO;
    return -1;
  }
  using Sync = int (*)(int);
  static const auto systemSync = reinterpret_cast<Sync>(dlsym(RTLD_NEXT, "fsync"));
  return systemSync(descriptor);
}

namespace zynrun {
namespace {

namespace fs = std::filesystem;

std::string contentOf(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

class OutputRollback : public ::testing::Test {
 protected:
  OutputRollback() {
    std::string pattern = (fs::temp_directory_path() / "zyn-run-rollback-XXXXXX").string();
    m_folder = fs::canonical(mkdtemp(pattern.data()));
    m_job.file = (m_folder / "job.json").string();
  }
  ~OutputRollback() override {
    g_renamesLeft.clear();
    g_syncedFolders.clear();
    g_syncFailure = SyncFailure::None;
    fs::remove_all(m_folder);
  }

  // An output of a Real buffer holding value, written to name.
  void addOutput(const std::string& buffer, const std::string& name, double value) {
    Buffer data(ElementType::Real, 1);
    std::memcpy(data.data(), &value, sizeof value);
    m_buffers.add(buffer, std::move(data));
    m_job.outputs.push_back({buffer, m_folder / name, Location(m_job.file).member(buffer)});
  }
  // No outputs, and an empty folder.
  void startAfresh() {
    m_job.outputs.clear();
    m_buffers = BufferSet();
    fs::remove_all(m_folder);
    fs::create_directory(m_folder);
  }
  void writeOld(const std::string& name) const {
    std::ofstream(m_folder / name, std::ios::binary) << "old " << name;
  }
  double valueIn(const std::string& name) const {
    const NpyArray array = readNpy(m_folder / name);
    double value;
    std::memcpy(&value, array.data.data(), sizeof value);
    return value;
  }
  std::set<std::string> files() const {
    std::set<std::string> names;
    for (const auto& entry : fs::directory_iterator(m_folder)) {
      names.insert(entry.path().filename().string());
    }
    return names;
  }
  void refuseRenamesTo(const std::string& name, int allowedFirst = 0) {
    g_renamesLeft[name] = allowedFirst;
  }

  fs::path m_folder;
  Job m_job;
  BufferSet m_buffers;
};

TEST_F(OutputRollback, AllOutputsAreWrittenWhenEveryRenameSucceeds) {
  writeOld("a.npy");
  addOutput("a", "a.npy", 1.5);
  addOutput("b", "b.npy", 2.5);
  writeOutputs(m_job, m_buffers);
  EXPECT_EQ(valueIn("a.npy"), 1.5);
  EXPECT_EQ(valueIn("b.npy"), 2.5);
  EXPECT_EQ(files(), (std::set<std::string>{"a.npy", "b.npy"}));
}

TEST_F(OutputRollback, AFailedRenameLeavesEveryDestinationAsItWas) {
  struct Case {
    const char* what;
    std::set<std::string> existing;  // destinations that exist before
    const char* failing;
  } cases[] = {
      {"second of two fails, both existed", {"a.npy", "b.npy"}, "b.npy"},
      {"second of two fails, the first was new", {"b.npy"}, "b.npy"},
      {"third of three fails", {"a.npy", "c.npy"}, "c.npy"},
      {"first fails", {"a.npy", "b.npy"}, "a.npy"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    startAfresh();
    for (const std::string& name : c.existing) {
      writeOld(name);
    }
    addOutput("a", "a.npy", 1);
    addOutput("b", "b.npy", 2);
    if (std::string(c.failing) == "c.npy") {
      addOutput("c", "c.npy", 3);
    }
    g_renamesLeft.clear();
    refuseRenamesTo(c.failing);

    EXPECT_THROW(writeOutputs(m_job, m_buffers), UserError);
    EXPECT_EQ(files(), c.existing);
    for (const std::string& name : c.existing) {
      EXPECT_EQ(contentOf(m_folder / name), "old " + name) << name;
    }
  }
}

TEST_F(OutputRollback, AnOldFileThatCannotBePutBackIsKeptAndNamed) {
  writeOld("a.npy");
  addOutput("a", "a.npy", 1);
  addOutput("b", "b.npy", 2);
  refuseRenamesTo("a.npy", 1);
  refuseRenamesTo("b.npy");
  try {
    writeOutputs(m_job, m_buffers);
    FAIL() << "no error";
  } catch (const UserError& error) {
    const std::string message = error.what();
    EXPECT_NE(message.find("cannot write " + (m_folder / "b.npy").string()), std::string::npos)
        << message;
    const std::string kept = "which is kept as ";
    ASSERT_NE(message.find(kept), std::string::npos) << message;
    EXPECT_EQ(contentOf(message.substr(message.find(kept) + kept.size())), "old a.npy");
  }
  EXPECT_EQ(valueIn("a.npy"), 1);
}

// Once every output is in place, publish sees the new files with the old ones still kept; a
// failure then, of the folders' sync or of publish itself, puts every old file back, and the
// failure reaches the caller as it was raised.
TEST_F(OutputRollback, AFailureAfterTheMovesPutsEveryOldFileBack) {
  struct Case {
    const char* what;
    SyncFailure sync;
    bool publishFails;
  } cases[] = {
      {"a temporary file's sync fails", SyncFailure::File, false},
      {"the folder's sync fails", SyncFailure::Folder, false},
      {"the summary cannot be written", SyncFailure::None, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    startAfresh();
    writeOld("a.npy");
    addOutput("a", "a.npy", 1);
    addOutput("b", "b.npy", 2);
    g_syncFailure = c.sync;
    std::set<std::string> seen;
    double published = 0;
    OutputOptions options;
    options.publish = [&] {
      seen = files();
      published = valueIn("a.npy");
      if (c.publishFails) {
        throw StandardOutputError("cannot write to standard output: No space left on device");
      }
    };
    if (c.publishFails) {
      EXPECT_THROW(writeOutputs(m_job, m_buffers, options), StandardOutputError);
      EXPECT_EQ(seen.size(), 3u);  // a.npy, b.npy and the kept old a.npy
      EXPECT_EQ(published, 1);
    } else {
      try {
        writeOutputs(m_job, m_buffers, options);
        ADD_FAILURE() << "no error";
      } catch (const UserError& error) {
        ADD_FAILURE() << "a refusal: " << error.what();
      } catch (const std::runtime_error& error) {
        EXPECT_NE(std::string(error.what()).find("Input/output error"), std::string::npos)
            << error.what();
      }
      EXPECT_TRUE(seen.empty());
    }
    EXPECT_EQ(files(), (std::set<std::string>{"a.npy"}));
    EXPECT_EQ(contentOf(m_folder / "a.npy"), "old a.npy");
  }
}

// Each temporary file is synced before it is moved in, and each destination folder once after
// the moves; without syncing, nothing is.
TEST_F(OutputRollback, SyncingCoversEveryFileAndEveryFolder) {
  fs::create_directory(m_folder / "sub");
  writeOld("a.npy");
  addOutput("a", "a.npy", 1);
  addOutput("b", "b.npy", 2);
  addOutput("c", "sub/c.npy", 3);
  for (const bool sync : {true, false}) {
    SCOPED_TRACE(sync ? "synced" : "not synced");
    g_syncedFolders.clear();
    OutputOptions options;
    options.sync = sync;
    writeOutputs(m_job, m_buffers, options);
    const auto folders = std::count(g_syncedFolders.begin(), g_syncedFolders.end(), true);
    const auto plainFiles = std::count(g_syncedFolders.begin(), g_syncedFolders.end(), false);
    EXPECT_EQ(plainFiles, sync ? 3 : 0);
    EXPECT_EQ(folders, sync ? 2 : 0);
    // Every file synced before the first folder.
    if (sync) {
      EXPECT_TRUE(std::is_partitioned(g_syncedFolders.begin(), g_syncedFolders.end(),
                                      [](bool folder) { return !folder; }));
    }
    EXPECT_EQ(valueIn("sub/c.npy"), 3);
  }
}

}  // namespace
}  // namespace zynrun
