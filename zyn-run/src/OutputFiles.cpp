#include "OutputFiles.h"

#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <sstream>
#include <utility>

#include "BufferFiles.h"

namespace zynrun {
namespace {

namespace fs = std::filesystem;

fs::path folderOf(const fs::path& path) {
  return path.has_parent_path() ? path.parent_path() : fs::path(".");
}

// A temporary file in the destination's folder, removed unless it is moved into place.
class TemporaryFile {
 public:
  explicit TemporaryFile(const OutputFile& output) : m_destination(output.path), m_at(output.at) {
    std::string pattern =
        (folderOf(output.path) /
         std::string(".").append(output.path.filename().string()).append(".XXXXXX"))
            .string();
    m_descriptor = mkstemp(pattern.data());
    if (m_descriptor < 0) {
      throw failure(errno);
    }
    m_path = pattern;
  }
  TemporaryFile(const TemporaryFile&) = delete;
  TemporaryFile& operator=(const TemporaryFile&) = delete;
  ~TemporaryFile() {
    if (m_descriptor >= 0) {
      ::close(m_descriptor);
    }
    if (!m_path.empty()) {
      ::unlink(m_path.c_str());
    }
  }

  // Writes buffer in full and closes the file, with the permissions a new file would get.
  void write(const Buffer& buffer) {
    std::ostringstream bytes;
    writeNpy(bytes, npyHeaderFor(buffer), buffer.data(), buffer.byteSize());
    const mode_t mask = ::umask(0);
    ::umask(mask);
    int error = ::fchmod(m_descriptor, 0666 & ~mask) != 0 ? errno : writeAll(bytes.str());
    if (::close(std::exchange(m_descriptor, -1)) != 0 && error == 0) {
      error = errno;
    }
    if (error != 0) {
      throw failure(error);
    }
  }

  void moveIntoPlace() {
    if (std::rename(m_path.c_str(), m_destination.c_str()) != 0) {
      throw failure(errno);
    }
    m_path.clear();
  }

 private:
  // 0, or the errno of the failed write.
  int writeAll(const std::string& bytes) const {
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

  UserError failure(int error) const {
    return m_at.error("cannot write " + m_destination.string() + ": " + std::strerror(error));
  }

  fs::path m_destination;
  Location m_at;
  int m_descriptor = -1;
  std::string m_path;
};

}  // namespace

void checkOutputFolders(const Job& job) {
  for (const OutputFile& output : job.outputs) {
    std::error_code error;
    if (!fs::is_directory(folderOf(output.path), error)) {
      throw output.at.error("folder " + folderOf(output.path).string() + " of " +
                            output.path.string() + " does not exist");
    }
    if (fs::is_directory(output.path, error)) {
      throw output.at.error(output.path.string() + " is a folder");
    }
  }
}

void writeOutputs(const Job& job, BufferSet& buffers) {
  std::vector<std::unique_ptr<TemporaryFile>> files;
  for (const OutputFile& output : job.outputs) {
    files.push_back(std::make_unique<TemporaryFile>(output));
    files.back()->write(*buffers.find(output.buffer));
  }
  for (const auto& file : files) {
    file->moveIntoPlace();
  }
}

}  // namespace zynrun
