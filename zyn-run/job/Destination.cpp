/*
 * Turns an output path into an open folder, a name in it and the status of the file there,
 * following symbolic links one step at a time. destinationOf opens the parent folder, then each
 * pass looks at the name and either stops or opens the folder of the link's target relative to the
 * current one. Each Folder owns its descriptor, so replacing the folder during the walk closes the
 * one left behind.
 */
#include "Destination.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <filesystem>
#include <utility>

#include "FileFailure.h"
#include "Wording.h"

namespace zynrun {
namespace {

namespace fs = std::filesystem;

// The system's limit of symbolic links followed in one resolution.
constexpr int kMaxLinks = 40;

// Opens the folder at path relative to folder: read-only, or only as a place where the system
// refuses to let this process read it (such a folder can be neither locked nor synced).
int openFolder(int folder, const fs::path& path) {
  // A bare file name has an empty parent path, which openat would refuse with ENOENT; "." opens
  // the starting folder itself.
  const char* name = path.empty() ? "." : path.c_str();
  int descriptor = ::openat(folder, name, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (descriptor < 0 && errno == EACCES) {
    descriptor = ::openat(folder, name, O_PATH | O_DIRECTORY | O_CLOEXEC);
  }
  return descriptor;
}

std::string linkTarget(int folder, const std::string& name) {
  std::string target(PATH_MAX, '\0');
  const ssize_t length = ::readlinkat(folder, name.c_str(), target.data(), target.size());
  target.resize(length < 0 ? 0 : static_cast<std::size_t>(length));
  return target;
}

}  // namespace

// Takes ownership of descriptor. The O_PATH flag tells whether openFolder had to fall back to a
// descriptor that cannot read the folder.
Folder::Folder(int descriptor, std::string shown)
    : m_descriptor(descriptor),
      m_readable((::fcntl(descriptor, F_GETFL) & O_PATH) == 0),
      m_shown(std::move(shown)) {
  struct stat status {};
  if (::fstat(descriptor, &status) == 0) {
    m_device = status.st_dev;
    m_inode = status.st_ino;
  }
}

Folder::~Folder() { ::close(m_descriptor); }

std::string Folder::shownPath(const std::string& name) const {
  return m_shown.empty() ? name : (fs::path(m_shown) / name).string();
}

// Two paths that reach one existing file, by links or hard links, compare equal. A new file has no
// inode yet, so "a/x.npy" and "./a/x.npy" match through their folder and name instead.
std::tuple<dev_t, ino_t, std::string> Destination::identity() const {
  if (status) {
    return {status->st_dev, status->st_ino, {}};
  }
  return {folder->device(), folder->inode(), name};
}

std::size_t nameLimit(int folder) {
  // fpathconf gives -1 both for an error and for no fixed limit; NAME_MAX stands in for either.
  const long limit = ::fpathconf(folder, _PC_NAME_MAX);
  return limit > 0 ? static_cast<std::size_t>(limit) : NAME_MAX;
}

Destination destinationOf(const OutputFile& output) {
  const std::string shown = pathExcerpt(output.path.string());
  std::string name = output.path.filename().string();
  // A path such as "out/" or "out/.." names no file. It is refused either way, and stat only
  // chooses the message.
  if (name.empty() || name == "." || name == "..") {
    struct stat status {};
    throw output.at.error(::stat(output.path.c_str(), &status) == 0
                              ? shown + " is a folder"
                              : "folder " + shown + " does not exist");
  }
  fs::path folderPath = output.path.parent_path();
  int descriptor = openFolder(AT_FDCWD, folderPath);
  if (descriptor < 0) {
    if (errno == ENOENT || errno == ENOTDIR) {
      throw output.at.error("folder " + pathExcerpt(folderPath.string()) + " of " + shown +
                            " does not exist");
    }
    throwFileFailure(output.at, "cannot open the folder of " + shown, errno);
  }
  Destination destination{
      std::make_shared<Folder>(descriptor, folderPath.string()), name, {}, shown};
  // Follows a symbolic link, and a link to a link, to the file it leads to.
  std::string firstTarget;
  for (int links = 0;; ++links) {
    struct stat status {};
    const int folder = destination.folder->descriptor();
    // Asked again on each pass, because a link may lead to a file system with another limit.
    const std::size_t limit = nameLimit(folder);
    if (destination.name.size() > limit) {
      throw output.at.error("the file name of " + shown + " is longer than " +
                            std::to_string(limit) + " bytes");
    }
    if (::fstatat(folder, destination.name.c_str(), &status, AT_SYMLINK_NOFOLLOW) != 0) {
      if (errno != ENOENT) {
        throwFileFailure(output.at, "cannot write " + shown, errno);
      }
      // A missing name is a new file only when the job named it directly; at the end of a link it
      // is an error.
      if (links > 0) {
        throw output.at.error(shown + " is a symbolic link to " + pathExcerpt(firstTarget) +
                              ", which does not exist");
      }
      break;
    }
    if (!S_ISLNK(status.st_mode)) {
      destination.status = status;
      break;
    }
    const fs::path target = linkTarget(folder, destination.name);
    if (links == 0) {
      firstTarget = target.string();
    }
    const std::string said = shown + " is a symbolic link to " + pathExcerpt(firstTarget);
    // Forty links are followed and the next one is refused, which also ends a cycle such as a to b
    // to a.
    if (links == kMaxLinks) {
      throw output.at.error(said + ": " + std::strerror(ELOOP));
    }
    const std::string targetName = target.filename().string();
    if (targetName.empty() || targetName == "." || targetName == "..") {
      throw output.at.error(shown + " is a folder");
    }
    const int next = openFolder(folder, target.parent_path());
    if (next < 0) {
      throw output.at.error(errno == ENOENT ? said + ", which does not exist"
                                            : said + ": " + std::strerror(errno));
    }
    // Text for messages only; the descriptor opened above decides the folder. From "runs", a link
    // to "../data/x.npy" is shown in "data".
    const fs::path nextShown = target.is_absolute()
                                   ? target.parent_path()
                                   : fs::path(destination.folder->shown()) / target.parent_path();
    destination.folder = std::make_shared<Folder>(next, nextShown.lexically_normal().string());
    destination.name = targetName;
  }
  // Checked after the loop so that a link's final target is covered too. A new file has no status
  // and passes both checks.
  if (destination.status && S_ISDIR(destination.status->st_mode)) {
    throw output.at.error(shown + " is a folder");
  }
  if (destination.status && !S_ISREG(destination.status->st_mode)) {
    throw output.at.error(shown + " is not a regular file");
  }
  return destination;
}

}  // namespace zynrun
