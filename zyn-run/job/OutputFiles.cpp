#include "OutputFiles.h"

#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "BufferFiles.h"
#include "HeldSignals.h"
#include "NpyFile.h"
#include "Wording.h"

namespace zynrun {
namespace {

namespace fs = std::filesystem;

// Outputs are written in blocks of this size, so that a termination signal is seen soon.
constexpr std::size_t kWriteBlock = std::size_t{1} << 20;

// The file that a path names: its path with symlinks and dot steps resolved as the system
// resolves them, and its status when it exists, so that hard links compare equal too.
struct FileIdentity {
  fs::path resolved;
  std::optional<struct stat> status;
};

// The path, resolved by the system, of a file or folder that exists; nothing otherwise.
std::optional<fs::path> realPath(const fs::path& path) {
  char* resolved = ::realpath(path.c_str(), nullptr);
  if (resolved == nullptr) {
    return std::nullopt;
  }
  fs::path result(resolved);
  std::free(resolved);
  return result;
}

std::optional<struct stat> statusOf(const fs::path& path) {
  struct stat status {};
  return ::stat(path.c_str(), &status) == 0 ? std::optional(status) : std::nullopt;
}

// An existing file: the job file or an input, which have been read.
FileIdentity existingIdentity(const fs::path& path) {
  const std::optional<fs::path> resolved = realPath(path);
  std::error_code error;
  FileIdentity identity{resolved ? *resolved : fs::absolute(path, error).lexically_normal(), {}};
  identity.status = statusOf(identity.resolved);
  return identity;
}

// The longest file name that folder takes.
std::size_t nameLimit(const fs::path& folder) {
  const long limit = ::pathconf(folder.c_str(), _PC_NAME_MAX);
  return limit > 0 ? static_cast<std::size_t>(limit) : NAME_MAX;
}

// Where output goes, resolved as the system would open it; throws a UserError for a folder
// that is missing, a destination that is a folder, a special file or a dangling symlink, and a
// name longer than the folder takes.
FileIdentity destinationOf(const OutputFile& output) {
  const std::string shown = pathExcerpt(output.path.string());
  const fs::path name = output.path.filename();
  if (name.empty() || name == "." || name == "..") {
    throw output.at.error(realPath(output.path) ? shown + " is a folder"
                                                : "folder " + shown + " does not exist");
  }
  const fs::path given = output.path.parent_path().empty() ? "." : output.path.parent_path();
  const std::optional<fs::path> folder = realPath(given);
  if (!folder || !fs::is_directory(*folder)) {
    throw output.at.error("folder " + pathExcerpt(output.path.parent_path().string()) + " of " +
                          shown + " does not exist");
  }
  FileIdentity destination{*folder / name, {}};
  struct stat link {};
  if (::lstat(destination.resolved.c_str(), &link) == 0 && S_ISLNK(link.st_mode)) {
    const std::optional<fs::path> target = realPath(destination.resolved);
    if (!target) {
      const int reason = errno;
      std::error_code error;
      const std::string said = shown + " is a symbolic link to " +
                               pathExcerpt(fs::read_symlink(destination.resolved, error).string());
      throw output.at.error(reason == ENOENT ? said + ", which does not exist"
                                             : said + ": " + std::strerror(reason));
    }
    destination.resolved = *target;
  }
  const std::size_t limit = nameLimit(destination.resolved.parent_path());
  if (destination.resolved.filename().string().size() > limit) {
    throw output.at.error("the file name of " + shown + " is longer than " + std::to_string(limit) +
                          " bytes");
  }
  destination.status = statusOf(destination.resolved);
  if (destination.status && S_ISDIR(destination.status->st_mode)) {
    throw output.at.error(shown + " is a folder");
  }
  if (destination.status && !S_ISREG(destination.status->st_mode)) {
    throw output.at.error(shown + " is not a regular file");
  }
  return destination;
}

// Files by identity, each with what the job uses it for and the buffer, if any, whose output
// may replace it (its own input file).
class FileUses {
 public:
  void add(const FileIdentity& file, std::string use, std::string owner = {}) {
    std::vector<Use>& uses = file.status ? m_byInode[inodeOf(file)] : m_byPath[file.resolved];
    uses.push_back({std::move(use), std::move(owner)});
  }
  // A use of file by anything but buffer's own input, or null. Each owner has at most an input
  // and an output, so the search stops within three uses.
  const std::string* otherThan(const FileIdentity& file, const std::string& buffer) const {
    const std::vector<Use>* uses = find(file);
    if (uses == nullptr) {
      return nullptr;
    }
    const auto other = std::find_if(uses->begin(), uses->end(),
                                    [&](const Use& use) { return use.owner != buffer; });
    return other == uses->end() ? nullptr : &other->what;
  }

 private:
  struct Use {
    std::string what;
    std::string owner;
  };
  using Inode = std::pair<dev_t, ino_t>;

  static Inode inodeOf(const FileIdentity& file) {
    return {file.status->st_dev, file.status->st_ino};
  }
  const std::vector<Use>* find(const FileIdentity& file) const {
    if (file.status) {
      const auto found = m_byInode.find(inodeOf(file));
      return found == m_byInode.end() ? nullptr : &found->second;
    }
    const auto found = m_byPath.find(file.resolved);
    return found == m_byPath.end() ? nullptr : &found->second;
  }

  std::unordered_map<std::string, std::vector<Use>> m_byPath;
  std::map<Inode, std::vector<Use>> m_byInode;
};

// A hidden name beside destination that starts like it and ends in suffix, no longer than the
// folder allows.
fs::path besideName(const fs::path& destination, std::string_view suffix) {
  const std::string name = destination.filename().string();
  const std::size_t room = nameLimit(destination.parent_path()) - 1 - suffix.size();
  std::string hidden = ".";
  hidden.append(leadingBytes(name, room)).append(suffix);
  return destination.parent_path() / hidden;
}

// One output on its way into place: the temporary file with the new content which, once
// exchanged with the destination, holds the old file until the other outputs follow.
class Replacement {
 public:
  explicit Replacement(const OutputFile& output) : m_at(output.at) {
    const FileIdentity destination = destinationOf(output);
    m_destination = destination.resolved;
    m_old = destination.status;
    std::string pattern = besideName(m_destination, ".XXXXXX").string();
    m_descriptor = ::mkostemp(pattern.data(), O_CLOEXEC);
    if (m_descriptor < 0) {
      throw failure("cannot write", errno);
    }
    m_temporary = pattern;
  }
  Replacement(const Replacement&) = delete;
  Replacement& operator=(const Replacement&) = delete;
  ~Replacement() {
    if (m_descriptor >= 0) {
      ::close(m_descriptor);
    }
    if (!m_temporary.empty() && !m_keepTemporary) {
      ::unlink(m_temporary.c_str());
    }
  }

  // Writes buffer in full, straight from its storage, and closes the file, with the
  // permissions and owner of the file it replaces or those a new file gets. Stops with every
  // temporary file removed once a termination signal has arrived.
  void write(const Buffer& buffer) {
    int error = takeOverAttributes();
    if (error == 0) {
      const std::string prefix = npyFilePrefix(npyHeaderFor(buffer));
      error = writeAll(reinterpret_cast<const std::byte*>(prefix.data()), prefix.size());
    }
    if (error == 0) {
      error = writeAll(buffer.data(), buffer.byteSize());
    }
    if (::close(std::exchange(m_descriptor, -1)) != 0 && error == 0) {
      error = errno;
    }
    if (error != 0) {
      throw std::runtime_error(failure("cannot write", error).what());
    }
  }

  // Moves the new file into place. An existing destination is exchanged with it, so that the
  // old file is kept under the temporary name until commit or undo.
  void moveIntoPlace() {
    const unsigned how = m_old ? RENAME_EXCHANGE : RENAME_NOREPLACE;
    int moved = ::renameat2(AT_FDCWD, m_temporary.c_str(), AT_FDCWD, m_destination.c_str(), how);
    if (moved != 0 && errno == EINVAL && !m_old) {
      // A file system without RENAME_NOREPLACE; the destination was checked to be new.
      moved = std::rename(m_temporary.c_str(), m_destination.c_str());
    }
    if (moved != 0) {
      throw failure("cannot write", errno);
    }
    if (!m_old) {
      m_temporary.clear();
    }
  }

  // Puts the old state of the destination back after moveIntoPlace; returns what could not be
  // restored, or nothing.
  std::string undo() {
    if (!m_old) {
      return ::unlink(m_destination.c_str()) == 0 || errno == ENOENT
                 ? ""
                 : "; could not remove the new " + pathExcerpt(m_destination.string());
    }
    if (::renameat2(AT_FDCWD, m_temporary.c_str(), AT_FDCWD, m_destination.c_str(),
                    RENAME_EXCHANGE) == 0) {
      return "";
    }
    m_keepTemporary = true;
    return "; could not put back the old " + pathExcerpt(m_destination.string()) +
           ", which is kept as " + pathExcerpt(m_temporary);
  }

 private:
  // Gives the temporary file the owner and permissions of the file it replaces, as far as the
  // system lets this process (the set-ID bits only where the owner is kept), or 0666 & ~umask
  // for a new file. 0, or the errno of a failed change of permissions.
  int takeOverAttributes() const {
    if (!m_old) {
      const mode_t mask = ::umask(0);
      ::umask(mask);
      return ::fchmod(m_descriptor, 0666 & ~mask) == 0 ? 0 : errno;
    }
    bool ownerKept = ::fchown(m_descriptor, m_old->st_uid, m_old->st_gid) == 0;
    if (!ownerKept) {
      // Without the right to give the file away, keep at least the group where allowed.
      ownerKept = ::geteuid() == m_old->st_uid;
      if (::fchown(m_descriptor, static_cast<uid_t>(-1), m_old->st_gid) != 0) {
        ownerKept = false;
      }
    }
    const mode_t mode = m_old->st_mode & (ownerKept ? 07777 : 0777);
    return ::fchmod(m_descriptor, mode) == 0 ? 0 : errno;
  }

  // 0, or the errno of the failed write; EINTR once a termination signal has arrived.
  int writeAll(const std::byte* bytes, std::size_t size) const {
    std::size_t written = 0;
    while (written < size) {
      if (HeldSignals::arrived() != 0) {
        return EINTR;
      }
      const std::size_t block = std::min(size - written, kWriteBlock);
      const ssize_t count = ::write(m_descriptor, bytes + written, block);
      if (count < 0 && errno == EINTR) {
        continue;
      }
      if (count <= 0) {
        return count < 0 ? errno : EIO;
      }
      written += static_cast<std::size_t>(count);
    }
    return 0;
  }

  UserError failure(std::string_view doing, int error) const {
    return m_at.error(std::string(doing) + " " + pathExcerpt(m_destination.string()) + ": " +
                      std::strerror(error));
  }

  fs::path m_destination;
  std::optional<struct stat> m_old;  // the destination's status, when it exists
  Location m_at;
  int m_descriptor = -1;
  std::string m_temporary;
  bool m_keepTemporary = false;
};

// Ends the writing once a termination signal has arrived: the caller's cleanup removes the
// temporary files, then HeldSignals raises the signal again.
void stopIfSignalled() {
  if (HeldSignals::arrived() != 0) {
    throw std::runtime_error("stopped by a signal");
  }
}

}  // namespace

void checkOutputDestinations(const Job& job) {
  FileUses uses;
  uses.add(existingIdentity(job.file), "the job file");
  for (const BufferSource& source : job.data) {
    if (!source.file.empty()) {
      uses.add(existingIdentity(source.file), "the input file of buffer " + inQuotes(source.name),
               source.name);
    }
  }
  for (const OutputFile& output : job.outputs) {
    const FileIdentity destination = destinationOf(output);
    if (const std::string* use = uses.otherThan(destination, output.buffer)) {
      throw output.at.error(pathExcerpt(output.path.string()) + " is " + *use);
    }
    uses.add(destination, "the output of buffer " + inQuotes(output.buffer));
  }
}

void writeOutputs(const Job& job, const BufferSet& buffers, const OutputWatcher& watch) {
  // Declared first, so that a recorded signal is raised only after every replacement has
  // cleaned up.
  const HeldSignals held;
  std::unordered_map<std::string_view, const Buffer*> byName;
  for (const auto& [name, buffer] : buffers.entries()) {
    byName.emplace(name, &buffer);
  }
  std::vector<std::unique_ptr<Replacement>> replacements;
  replacements.reserve(job.outputs.size());
  for (const OutputFile& output : job.outputs) {
    stopIfSignalled();
    replacements.push_back(std::make_unique<Replacement>(output));
    replacements.back()->write(*byName.at(output.buffer));
    if (watch) {
      watch(OutputStep::Written, replacements.size());
    }
  }
  stopIfSignalled();
  for (std::size_t done = 0; done < replacements.size(); ++done) {
    try {
      replacements[done]->moveIntoPlace();
    } catch (const UserError& failure) {
      std::string unrestored;
      while (done > 0) {
        unrestored += replacements[--done]->undo();
      }
      throw UserError(failure.what() + unrestored);
    }
    if (watch) {
      watch(OutputStep::Renamed, done + 1);
    }
  }
}

}  // namespace zynrun
