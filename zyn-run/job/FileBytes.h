// Reading the files that jobs name. Only regular files are read: a folder, a device such as
// /dev/zero, a FIFO or a socket is refused without blocking, and no read goes past the size
// the file had when it was opened.
#pragma once

#include <cstddef>
#include <filesystem>
#include <stdexcept>
#include <string>

namespace zynrun {

// A regular file open for reading.
class InputFile {
 public:
  // Throws std::runtime_error with the reason ("No such file or directory", "not a regular
  // file") when path cannot be read.
  explicit InputFile(const std::filesystem::path& path);
  ~InputFile();
  InputFile(const InputFile&) = delete;
  InputFile& operator=(const InputFile&) = delete;

  // Bytes of the file when it was opened.
  std::size_t size() const { return m_size; }
  // The next count bytes; throws std::runtime_error when the file ends before them.
  std::string read(std::size_t count);
  // Reads the next count bytes into to, as read does.
  void readInto(std::byte* to, std::size_t count);

 private:
  int m_descriptor = -1;
  std::size_t m_size = 0;
};

// The whole content of the regular file at path, as InputFile reads it.
std::string fileBytes(const std::filesystem::path& path);

}  // namespace zynrun
