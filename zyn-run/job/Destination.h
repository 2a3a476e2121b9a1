// Where an output goes, resolved as the system would open it, relative to an open descriptor of
// its folder so that a folder of any depth works: the folder (a symbolic link destination is
// followed to the file it leads to, and that file's folder is used), the name in it and the
// file's status when it exists.
#pragma once

#include <sys/stat.h>
#include <sys/types.h>

#include <memory>
#include <optional>
#include <string>
#include <tuple>

#include "Job.h"

namespace zynrun {

// An open folder: its descriptor (read-only when the system allows, so that it can be locked and
// synced), its identity and its path as the job wrote it, for messages.
class Folder {
 public:
  Folder(int descriptor, std::string shown);
  ~Folder();
  Folder(const Folder&) = delete;
  Folder& operator=(const Folder&) = delete;

  int descriptor() const { return m_descriptor; }
  // False for a folder that this process may enter but not read: it can be neither locked nor
  // synced.
  bool readable() const { return m_readable; }
  dev_t device() const { return m_device; }
  ino_t inode() const { return m_inode; }
  const std::string& shown() const { return m_shown; }
  // The path of name in this folder, for messages.
  std::string shownPath(const std::string& name) const;

 private:
  int m_descriptor;
  dev_t m_device = 0;
  ino_t m_inode = 0;
  bool m_readable;
  std::string m_shown;
};

struct Destination {
  std::shared_ptr<Folder> folder;
  std::string name;                   // in folder
  std::optional<struct stat> status;  // when the file exists
  std::string shown;                  // the output's path as the job wrote it, for messages

  // The file's identity: its device and inode when it exists, else its folder's and its name.
  std::tuple<dev_t, ino_t, std::string> identity() const;
};

// Resolves output's destination; throws a UserError at the output's key for a folder that does
// not exist or cannot be opened, a destination that is a folder, a special file or a symbolic
// link to no file, and a name longer than the folder takes.
Destination destinationOf(const OutputFile& output);

// The longest file name that the folder of descriptor takes.
std::size_t nameLimit(int folder);

}  // namespace zynrun
