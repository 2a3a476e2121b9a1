/*
 * Checks where a job's outputs would go, and later replaces those files as a group.
 * checkOutputDestinations refuses destinations that clash with the job file, another buffer's
 * input or another output; writeOutputs does not repeat these checks. Writing has three phases:
 * all new contents go to temporary files, then all old files get a second name, and only then are
 * the new files renamed into place. A failure in the first two phases leaves the destinations
 * untouched, and one in the third undoes the renames already made.
 */
#include "OutputFiles.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <optional>
#include <random>
#include <sstream>
#include <unordered_map>
#include <utility>

#include "BufferFiles.h"
#include "Wording.h"

namespace zynrun {
namespace {

namespace fs = std::filesystem;

// The file that a path names: its absolute path with symlinks and dot steps resolved, and its
// device and inode when it exists, so that hard links compare equal too.
struct FileIdentity {
  fs::path resolved;
  std::optional<std::pair<dev_t, ino_t>> inode;
  bool exists = false;
  bool regular = false;
  bool folder = false;
};

FileIdentity identityOf(const fs::path& path) {
  FileIdentity identity;
  std::error_code error;
  // Resolving symlinks also decides what is replaced: Replacement renames onto this path, so the
  // file behind a link changes and the link stays.
  identity.resolved = fs::weakly_canonical(fs::absolute(path, error), error);
  if (error) {
    // When the links cannot be resolved, the path is only made absolute and tidied as text.
    identity.resolved = fs::absolute(path, error).lexically_normal();
  }
  struct stat status {};
  if (::stat(identity.resolved.c_str(), &status) == 0) {
    identity.inode = std::pair(status.st_dev, status.st_ino);
    identity.exists = true;
    identity.regular = S_ISREG(status.st_mode);
    identity.folder = S_ISDIR(status.st_mode);
  }
  return identity;
}

// Files by identity, each with what the job uses it for.
class FileUses {
 public:
  // emplace keeps an entry that is already there, so a file stays listed under its first use.
  void add(const FileIdentity& file, std::string use) {
    m_byPath.emplace(file.resolved.string(), use);
    if (file.inode) {
      m_byInode.emplace(*file.inode, std::move(use));
    }
  }
  // What file is used for already, if anything.
  const std::string* find(const FileIdentity& file) const {
    // An existing file is looked up by inode alone, which finds it under any of its hard links.
    // The path serves for files that do not exist yet, such as two outputs with the same new name.
    if (file.inode) {
      const auto found = m_byInode.find(*file.inode);
      return found == m_byInode.end() ? nullptr : &found->second;
    }
    const auto found = m_byPath.find(file.resolved.string());
    return found == m_byPath.end() ? nullptr : &found->second;
  }

 private:
  std::unordered_map<std::string, std::string> m_byPath;
  std::map<std::pair<dev_t, ino_t>, std::string> m_byInode;
};

// The longest file name that folder takes.
std::size_t nameLimit(const fs::path& folder) {
  const long limit = ::pathconf(folder.c_str(), _PC_NAME_MAX);
  // pathconf gives -1 when it fails or there is no fixed limit; NAME_MAX then stands in.
  return limit > 0 ? static_cast<std::size_t>(limit) : NAME_MAX;
}

// A hidden name beside destination that starts like it and ends in suffix, no longer than the
// folder allows.
fs::path besideName(const fs::path& destination, std::string_view suffix) {
  // The name stays in the destination's folder because rename and link do not work across file
  // systems.
  const std::string name = destination.filename().string();
  // One byte is for the leading dot. With a limit of 255 and the suffix ".XXXXXX", 255 - 1 - 7 =
  // 247 bytes of the name fit; "out.npy" gives ".out.npy.XXXXXX".
  const std::size_t room = nameLimit(destination.parent_path()) - 1 - suffix.size();
  std::string hidden = ".";
  hidden.append(leadingBytes(name, room)).append(suffix);
  return destination.parent_path() / hidden;
}

std::string randomLetters(std::size_t count) {
  static constexpr std::string_view kLetters = "abcdefghijklmnopqrstuvwxyz0123456789";
  // Seeded once and shared by all calls without a lock, so calls must not overlap. The letters
  // need not be unique, since keepOld tries again when a name is taken.
  static std::mt19937 generator{std::random_device{}()};
  std::uniform_int_distribution<std::size_t> pick(0, kLetters.size() - 1);
  std::string letters;
  for (std::size_t i = 0; i < count; ++i) {
    letters.push_back(kLetters[pick(generator)]);
  }
  return letters;
}

// One output on its way into place: the temporary file with the new content, and the old file
// kept under a second name while the other outputs follow.
class Replacement {
 public:
  explicit Replacement(const OutputFile& output)
      : m_destination(identityOf(output.path).resolved), m_at(output.at) {
    std::string pattern = besideName(m_destination, ".XXXXXX").string();
    // Creates a file that did not exist and writes its real name over the X's in pattern.
    m_descriptor = ::mkstemp(pattern.data());
    if (m_descriptor < 0) {
      throw failure("cannot write", errno);
    }
    // Set only after success, so the destructor removes no file that this object did not create.
    m_temporary = pattern;
  }
  // A copy would close the same descriptor and remove the same files a second time.
  Replacement(const Replacement&) = delete;
  Replacement& operator=(const Replacement&) = delete;
  // Cleans up after success and failure alike: a temporary file that was not moved goes, and so
  // does the second name of the old file, unless undo found that it is the last one left.
  ~Replacement() {
    if (m_descriptor >= 0) {
      ::close(m_descriptor);
    }
    if (!m_temporary.empty()) {
      ::unlink(m_temporary.c_str());
    }
    if (!m_kept.empty() && !m_keepOld) {
      ::unlink(m_kept.c_str());
    }
  }

  // Writes buffer in full and closes the file, with the permissions a new file would get.
  void write(const Buffer& buffer) {
    std::ostringstream bytes;
    writeNpy(bytes, npyHeaderFor(buffer), buffer.data(), buffer.byteSize());
    // The mask can only be read by setting it, so it is put back at once. mkstemp makes the file
    // private to its owner; with a mask of 022, fchmod gives it 0666 & ~022 = 0644.
    const mode_t mask = ::umask(0);
    ::umask(mask);
    int error = ::fchmod(m_descriptor, 0666 & ~mask) != 0 ? errno : writeAll(bytes.str());
    // The descriptor is given up before the result is known, so the destructor cannot close it
    // again. An error from close counts only if nothing failed earlier.
    if (::close(std::exchange(m_descriptor, -1)) != 0 && error == 0) {
      error = errno;
    }
    if (error != 0) {
      throw failure("cannot write", error);
    }
  }

  // Gives the destination's old file, if there is one, a second name to restore it from.
  void keepOld() {
    constexpr int kAttempts = 100;
    for (int attempt = 0; attempt < kAttempts; ++attempt) {
      const fs::path kept = besideName(m_destination, ".old-" + randomLetters(6));
      // link leaves the destination in place and fails if the new name exists, so no other file is
      // overwritten.
      if (::link(m_destination.c_str(), kept.c_str()) == 0) {
        m_kept = kept.string();
        return;
      }
      // There is no old file. m_kept stays empty, which tells undo to remove the new file instead.
      if (errno == ENOENT) {
        return;
      }
      if (errno != EEXIST) {
        throw failure("cannot keep the old file while replacing", errno);
      }
    }
    throw failure("cannot keep the old file while replacing", EEXIST);
  }

  void moveIntoPlace() {
    // rename swaps the file in one step, so a reader finds the old content or the new, never a
    // part.
    if (std::rename(m_temporary.c_str(), m_destination.c_str()) != 0) {
      throw failure("cannot write", errno);
    }
    m_temporary.clear();
  }

  // Puts the old state of the destination back after moveIntoPlace; returns what could not be
  // restored, or nothing.
  std::string undo() {
    // Call this only after moveIntoPlace has succeeded. Before that, both names are links to the
    // same old file, and rename then does nothing but still reports success.
    if (m_kept.empty()) {
      return ::unlink(m_destination.c_str()) == 0 || errno == ENOENT
                 ? ""
                 : "; could not remove the new " + pathExcerpt(m_destination.string());
    }
    if (std::rename(m_kept.c_str(), m_destination.c_str()) == 0) {
      m_kept.clear();
      return "";
    }
    // The second name now holds the only copy of the old content, so the destructor must leave it.
    m_keepOld = true;
    return "; could not put back the old " + pathExcerpt(m_destination.string()) +
           ", which is kept as " + pathExcerpt(m_kept);
  }

 private:
  // 0, or the errno of the failed write.
  int writeAll(const std::string& bytes) const {
    // write may take only part of the bytes, so the loop goes on from where it stopped. A signal
    // before any byte was written is retried, and a result of 0 counts as EIO, since repeating it
    // might never end.
    std::size_t written = 0;
    while (written < bytes.size()) {
      const ssize_t count = ::write(m_descriptor, bytes.data() + written, bytes.size() - written);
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
  Location m_at;
  // -1 once the file is closed.
  int m_descriptor = -1;
  std::string m_temporary;
  std::string m_kept;
  bool m_keepOld = false;
};

}  // namespace

void checkOutputDestinations(const Job& job) {
  FileUses uses;
  uses.add(identityOf(job.file), "the job file");
  for (const BufferSource& source : job.data) {
    if (!source.file.empty()) {
      uses.add(identityOf(source.file), "the input file of buffer " + inQuotes(source.name));
    }
  }
  // Must match the wording of the uses added above, because the comparison below recognises a
  // buffer's own input by this text.
  const std::string ownInput = "the input file of buffer ";
  for (const OutputFile& output : job.outputs) {
    const FileIdentity destination = identityOf(output.path);
    const std::string shown = pathExcerpt(output.path.string());
    std::error_code error;
    if (!fs::is_directory(destination.resolved.parent_path(), error)) {
      throw output.at.error("folder " + pathExcerpt(output.path.parent_path().string()) + " of " +
                            shown + " does not exist");
    }
    const std::size_t limit = nameLimit(destination.resolved.parent_path());
    // besideName shortens long names, so without this test the temporary file would be written and
    // the error would come only when the old file is linked.
    if (destination.resolved.filename().string().size() > limit) {
      throw output.at.error("the file name of " + shown + " is longer than " +
                            std::to_string(limit) + " bytes");
    }
    if (destination.folder) {
      throw output.at.error(shown + " is a folder");
    }
    // Renaming onto a device such as /dev/null would put a plain file in its place.
    if (destination.exists && !destination.regular) {
      throw output.at.error(shown + " is not a regular file");
    }
    const std::string* use = uses.find(destination);
    // A buffer may overwrite the file it was read from. Any other known use is refused, including
    // an earlier output to the same file.
    if (use != nullptr && *use != ownInput + inQuotes(output.buffer)) {
      throw output.at.error(shown + " is " + *use);
    }
    uses.add(destination, "the output of buffer " + inQuotes(output.buffer));
  }
}

void writeOutputs(const Job& job, const BufferSet& buffers) {
  std::unordered_map<std::string_view, const Buffer*> byName;
  for (const auto& [name, buffer] : buffers.entries()) {
    byName.emplace(name, &buffer);
  }
  // Held by pointer because a Replacement can be neither copied nor moved when the vector grows.
  std::vector<std::unique_ptr<Replacement>> replacements;
  for (const OutputFile& output : job.outputs) {
    replacements.push_back(std::make_unique<Replacement>(output));
    replacements.back()->write(*byName.at(output.buffer));
  }
  // A loop of its own, so that every old file can be restored before the first destination
  // changes.
  for (const auto& replacement : replacements) {
    replacement->keepOld();
  }
  for (std::size_t done = 0; done < replacements.size(); ++done) {
    try {
      replacements[done]->moveIntoPlace();
    } catch (const UserError& failure) {
      std::string unrestored;
      // Undoes only the finished renames, the latest first: if the third of three fails, done is 2
      // and outputs 1 and 0 are restored. Changing the loop's counter does no harm, as the throw
      // ends the loop.
      while (done > 0) {
        unrestored += replacements[--done]->undo();
      }
      // Adds what could not be restored to the first error. UserError escapes the text again,
      // which changes nothing, as the escapes are plain ASCII.
      throw UserError(failure.what() + unrestored);
    }
  }
}

}  // namespace zynrun
