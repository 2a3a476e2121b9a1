/*
 * Reads regular files through a POSIX descriptor that the object owns from constructor to
 * destructor. The constructor opens first and then checks the open descriptor, so the file checked
 * is the file read. Reads are sequential and share the descriptor's position, so each call
 * continues where the last one stopped.
 */
#include "FileBytes.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace zynrun {
namespace {

std::runtime_error systemError(int error) { return std::runtime_error(std::strerror(error)); }

}  // namespace

InputFile::InputFile(const std::filesystem::path& path) {
  // Non-blocking, so that opening a FIFO without a writer returns at once.
  m_descriptor = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (m_descriptor < 0) {
    throw systemError(errno);
  }
  struct stat status {};
  if (::fstat(m_descriptor, &status) != 0) {
    // errno is saved because close may change it. The descriptor is closed by hand, since the
    // destructor does not run when the constructor throws.
    const int error = errno;
    ::close(m_descriptor);
    throw systemError(error);
  }
  if (!S_ISREG(status.st_mode)) {
    ::close(m_descriptor);
    throw std::runtime_error(S_ISDIR(status.st_mode) ? "is a folder, not a file"
                                                     : "not a regular file");
  }
  m_size = static_cast<std::size_t>(status.st_size);
}

InputFile::~InputFile() { ::close(m_descriptor); }

std::string InputFile::read(std::size_t count) {
  std::string bytes(count, '\0');
  readInto(reinterpret_cast<std::byte*>(bytes.data()), count);
  return bytes;
}

void InputFile::readInto(std::byte* to, std::size_t count) {
  std::size_t done = 0;
  while (done < count) {
    const ssize_t got = ::read(m_descriptor, to + done, count - done);
    if (got < 0 && errno == EINTR) {
      continue;
    }
    if (got < 0) {
      throw systemError(errno);
    }
    if (got == 0) {
      throw std::runtime_error("the file became shorter while it was read");
    }
    // A read may give less than was asked: after 60 of 100 bytes the next call asks for 40 at to +
    // 60.
    done += static_cast<std::size_t>(got);
  }
}

std::string fileBytes(const std::filesystem::path& path) {
  InputFile file(path);
  return file.read(file.size());
}

}  // namespace zynrun
