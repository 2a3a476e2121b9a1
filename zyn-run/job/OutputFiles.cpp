#include "OutputFiles.h"

#include <fcntl.h>
#include <stdio.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <map>
#include <memory>
#include <optional>
#include <random>
#include <stdexcept>
#include <string_view>
#include <tuple>
#include <unordered_map>
#include <utility>
#include <vector>

#include "BufferFiles.h"
#include "Destination.h"
#include "FileFailure.h"
#include "HeldSignals.h"
#include "NpyFile.h"
#include "Wording.h"

namespace zynrun {
namespace {

// Outputs are written in blocks of this size, so that a held signal is seen soon.
constexpr std::size_t kWriteBlock = std::size_t{1} << 20;

using Identity = std::tuple<dev_t, ino_t, std::string>;

// The identity of a file that exists: the job file or an input, which have been read.
Identity existingIdentity(const std::string& path) {
  struct stat status {};
  if (::stat(path.c_str(), &status) != 0) {
    return {0, 0, path};
  }
  return {status.st_dev, status.st_ino, {}};
}

// Files by identity, each with what the job uses it for and the buffer, if any, whose output
// may replace it (its own input file).
class FileUses {
 public:
  void add(const Identity& file, std::string use, std::string owner = {}) {
    m_uses[file].push_back({std::move(use), std::move(owner)});
  }
  // A use of file by anything but buffer's own input, or null. Each owner has at most an input
  // and an output, so the search stops within three uses.
  const std::string* otherThan(const Identity& file, const std::string& buffer) const {
    const auto found = m_uses.find(file);
    if (found == m_uses.end()) {
      return nullptr;
    }
    const auto other = std::find_if(found->second.begin(), found->second.end(),
                                    [&](const Use& use) { return use.owner != buffer; });
    return other == found->second.end() ? nullptr : &other->what;
  }

 private:
  struct Use {
    std::string what;
    std::string owner;
  };
  std::map<Identity, std::vector<Use>> m_uses;
};

// The destination folders of one run, one descriptor each, locked in the order of their keys.
class FolderLocks {
 public:
  explicit FolderLocks(std::function<void(const std::string&)> waiting)
      : m_waiting(std::move(waiting)) {}

  // Makes destination use the one descriptor of its folder.
  void adopt(Destination& destination) {
    const Key key{destination.folder->device(), destination.folder->inode()};
    const auto [at, added] = m_folders.try_emplace(key, Entry{destination.folder, false});
    destination.folder = at->second.folder;
  }

  // Locks every folder not yet locked. A folder that cannot be locked (one this process may not
  // read, or a file system without flock) is written without the lock.
  void lockAll() {
    for (auto& [key, entry] : m_folders) {
      if (entry.locked || !entry.folder->readable()) {
        continue;
      }
      const int descriptor = entry.folder->descriptor();
      int result = ::flock(descriptor, LOCK_EX | LOCK_NB);
      if (result != 0 && errno == EWOULDBLOCK) {
        if (m_waiting && !m_said) {
          m_said = true;
          m_waiting(entry.folder->shown().empty() ? "." : entry.folder->shown());
        }
        do {
          if (HeldSignals::arrived() != 0) {
            throw std::runtime_error("stopped by a signal");
          }
        } while ((result = ::flock(descriptor, LOCK_EX)) != 0 && errno == EINTR);
      }
      entry.locked = true;
    }
  }

  // Syncs every folder, so that the moves into them last; 0 or the errno of the failure.
  int sync() const {
    for (const auto& [key, entry] : m_folders) {
      if (entry.folder->readable() && ::fsync(entry.folder->descriptor()) != 0) {
        return errno;
      }
    }
    return 0;
  }

 private:
  using Key = std::pair<dev_t, ino_t>;
  struct Entry {
    std::shared_ptr<Folder> folder;
    bool locked;
  };

  std::function<void(const std::string&)> m_waiting;
  std::map<Key, Entry> m_folders;
  bool m_said = false;
};

// A hidden name beside name that starts like it and ends in a random suffix, no longer than
// the folder allows.
std::string hiddenName(const std::string& name, std::size_t limit) {
  static constexpr char kLetters[] =
      "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
  static std::mt19937_64 random{std::random_device{}()};
  std::string suffix = ".XXXXXX";
  for (std::size_t i = 1; i < suffix.size(); ++i) {
    suffix[i] = kLetters[random() % (sizeof kLetters - 1)];
  }
  std::string hidden = ".";
  return hidden.append(leadingBytes(name, limit - 1 - suffix.size())).append(suffix);
}

// One output on its way into place: the temporary file with the new content which, once
// exchanged with the destination, holds the old file until the run has published its summary.
class Replacement {
 public:
  Replacement(Destination destination, const Location& at, bool sync)
      : m_destination(std::move(destination)), m_at(at), m_sync(sync) {
    const int folder = m_destination.folder->descriptor();
    const std::size_t limit = nameLimit(folder);
    for (int attempt = 0; m_descriptor < 0 && attempt < 100; ++attempt) {
      m_temporary = hiddenName(m_destination.name, limit);
      m_descriptor = ::openat(folder, m_temporary.c_str(),
                              O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
      if (m_descriptor < 0 && errno != EEXIST) {
        break;
      }
    }
    if (m_descriptor < 0) {
      const int error = errno;
      m_temporary.clear();
      fail(error);
    }
  }
  Replacement(const Replacement&) = delete;
  Replacement& operator=(const Replacement&) = delete;
  ~Replacement() {
    if (m_descriptor >= 0) {
      ::close(m_descriptor);
    }
    if (!m_temporary.empty() && !m_keepTemporary) {
      ::unlinkat(folder(), m_temporary.c_str(), 0);
    }
  }

  // Writes buffer in full, straight from its storage, starts its writing back to the device
  // when asked to sync and closes the file, with the permissions and owner of the file it replaces
  // or those a new file gets. Stops once a held signal has arrived.
  void write(const Buffer& buffer) {
    int error = takeOverAttributes();
    if (error == 0) {
      const std::string prefix = npyFilePrefix(npyHeaderFor(buffer));
      error = writeAll(reinterpret_cast<const std::byte*>(prefix.data()), prefix.size());
    }
    if (error == 0) {
      error = writeAll(buffer.data(), buffer.byteSize());
    }
    if (error == 0 && m_sync) {
      // Starts writing the data back now; sync() waits for it after every file has started, so
      // that the device and the journal take them together.
      ::sync_file_range(m_descriptor, 0, 0, SYNC_FILE_RANGE_WRITE);
    }
    if (::close(std::exchange(m_descriptor, -1)) != 0 && error == 0) {
      error = errno;
    }
    if (error == EINTR) {
      throw std::runtime_error("stopped by a signal");
    }
    if (error != 0) {
      fail(error);
    }
  }

  // Waits until the written file is on its device.
  void sync() const {
    const int descriptor =
        ::openat(folder(), m_temporary.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    if (descriptor < 0) {
      fail(errno);
    }
    const int error = ::fsync(descriptor) == 0 ? 0 : errno;
    ::close(descriptor);
    if (error != 0) {
      fail(error);
    }
  }

  // Moves the new file into place. An existing destination is exchanged with it, so that the
  // old file is kept under the temporary name until commit or undo.
  void moveIntoPlace() {
    const char* from = m_temporary.c_str();
    const char* to = m_destination.name.c_str();
    const unsigned how = m_destination.status ? RENAME_EXCHANGE : RENAME_NOREPLACE;
    int moved = ::renameat2(folder(), from, folder(), to, how);
    if (moved != 0 && errno == EINVAL && !m_destination.status) {
      // A file system without RENAME_NOREPLACE; the destination was checked to be new.
      moved = ::renameat(folder(), from, folder(), to);
    }
    if (moved != 0) {
      fail(errno);
    }
    if (!m_destination.status) {
      m_temporary.clear();
    }
  }

  // Puts the old state of the destination back after moveIntoPlace; returns what could not be
  // restored, or nothing.
  std::string undo() {
    const std::string shown = pathExcerpt(m_destination.shown);
    if (!m_destination.status) {
      return ::unlinkat(folder(), m_destination.name.c_str(), 0) == 0 || errno == ENOENT
                 ? ""
                 : "; could not remove the new " + shown;
    }
    if (::renameat2(folder(), m_temporary.c_str(), folder(), m_destination.name.c_str(),
                    RENAME_EXCHANGE) == 0) {
      return "";
    }
    m_keepTemporary = true;
    return "; could not put back the old " + shown + ", which is kept as " +
           pathExcerpt(m_destination.folder->shownPath(m_temporary));
  }

 private:
  int folder() const { return m_destination.folder->descriptor(); }

  [[noreturn]] void fail(int error) const {
    throwFileFailure(m_at, "cannot write " + pathExcerpt(m_destination.shown), error);
  }

  // Gives the temporary file the owner and permissions of the file it replaces, as far as the
  // system lets this process (the set-ID bits only where the owner is kept), or 0666 & ~umask
  // for a new file. 0, or the errno of a failed change of permissions.
  int takeOverAttributes() const {
    const std::optional<struct stat>& old = m_destination.status;
    if (!old) {
      const mode_t mask = ::umask(0);
      ::umask(mask);
      return ::fchmod(m_descriptor, 0666 & ~mask) == 0 ? 0 : errno;
    }
    bool ownerKept = ::fchown(m_descriptor, old->st_uid, old->st_gid) == 0;
    if (!ownerKept) {
      // Without the right to give the file away, keep at least the group where allowed.
      ownerKept = ::geteuid() == old->st_uid;
      if (::fchown(m_descriptor, static_cast<uid_t>(-1), old->st_gid) != 0) {
        ownerKept = false;
      }
    }
    const mode_t mode = old->st_mode & (ownerKept ? 07777 : 0777);
    return ::fchmod(m_descriptor, mode) == 0 ? 0 : errno;
  }

  // 0, or the errno of the failed write; EINTR once a held signal has arrived.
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

  Destination m_destination;
  Location m_at;
  bool m_sync;
  int m_descriptor = -1;
  std::string m_temporary;
  bool m_keepTemporary = false;
};

// Ends the writing once a held signal has arrived: the caller's cleanup removes the temporary
// files, then HeldSignals raises the signal again.
void stopIfSignalled() {
  if (HeldSignals::arrived() != 0) {
    throw std::runtime_error("stopped by a signal");
  }
}

// Called while a failure is being handled: puts back the old state of the first moved
// destinations, last first, and throws the failure again, with what could not be restored
// added to its message.
[[noreturn]] void undoMoves(std::vector<std::unique_ptr<Replacement>>& replacements,
                            std::size_t moved) {
  std::string unrestored;
  while (moved > 0) {
    unrestored += replacements[--moved]->undo();
  }
  if (unrestored.empty()) {
    throw;
  }
  try {
    throw;
  } catch (const UserError& failure) {
    throw UserError(failure.what() + unrestored);
  } catch (const std::exception& failure) {
    throw std::runtime_error(failure.what() + unrestored);
  }
}

}  // namespace

void checkOutputDestinations(const Job& job) {
  FileUses uses;
  uses.add(existingIdentity(job.file), "the job file");
  for (const BufferSource& source : job.data) {
    if (!source.file.empty()) {
      uses.add(existingIdentity(source.file.string()),
               "the input file of buffer " + inQuotes(source.name), source.name);
    }
  }
  for (const OutputFile& output : job.outputs) {
    const Identity destination = destinationOf(output).identity();
    if (const std::string* use = uses.otherThan(destination, output.buffer)) {
      throw output.at.error(pathExcerpt(output.path.string()) + " is " + *use);
    }
    uses.add(destination, "the output of buffer " + inQuotes(output.buffer));
  }
}

void writeOutputs(const Job& job, const BufferSet& buffers, const OutputOptions& options) {
  // Declared first, so that a recorded signal is raised only after every replacement has
  // cleaned up and every lock is released.
  const HeldSignals held;
  std::unordered_map<std::string_view, const Buffer*> byName;
  for (const auto& [name, buffer] : buffers.entries()) {
    byName.emplace(name, &buffer);
  }
  FolderLocks locks(options.waiting);
  {
    std::vector<Destination> first;
    for (const OutputFile& output : job.outputs) {
      first.push_back(destinationOf(output));
      locks.adopt(first.back());
    }
    locks.lockAll();
  }
  // Resolved again under the locks: another run may have changed the destinations meanwhile.
  std::vector<std::unique_ptr<Replacement>> replacements;
  replacements.reserve(job.outputs.size());
  for (const OutputFile& output : job.outputs) {
    stopIfSignalled();
    Destination destination = destinationOf(output);
    locks.adopt(destination);
    locks.lockAll();
    replacements.push_back(
        std::make_unique<Replacement>(std::move(destination), output.at, options.sync));
    replacements.back()->write(*byName.at(output.buffer));
    if (options.watch) {
      options.watch(OutputStep::Written, replacements.size());
    }
  }
  for (const std::unique_ptr<Replacement>& replacement : replacements) {
    stopIfSignalled();
    if (options.sync) {
      replacement->sync();
    }
  }
  stopIfSignalled();
  std::size_t moved = 0;
  try {
    while (moved < replacements.size()) {
      replacements[moved]->moveIntoPlace();
      ++moved;
      if (options.watch) {
        options.watch(OutputStep::Renamed, moved);
      }
    }
    if (const int error = options.sync ? locks.sync() : 0; error != 0) {
      throwFileFailure(job.at("output"), "cannot sync the outputs' folders", error);
    }
    // A signal that arrived during the moves ends the run with the outputs in place, unreported.
    if (options.publish && HeldSignals::arrived() == 0) {
      options.publish();
    }
  } catch (...) {
    undoMoves(replacements, moved);
  }
}

}  // namespace zynrun
