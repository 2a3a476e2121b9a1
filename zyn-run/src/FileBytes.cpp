/*
 * Reads a file in 64 KiB chunks into one string, through an owner that closes the file on return
 * and on throw alike.
 */
#include "FileBytes.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>

namespace zynrun {
namespace {

struct FileCloser {
  void operator()(std::FILE* file) const { std::fclose(file); }
};

}  // namespace

std::string fileBytes(const std::filesystem::path& path) {
  const std::unique_ptr<std::FILE, FileCloser> file(std::fopen(path.c_str(), "rb"));
  if (!file) {
    throw std::runtime_error(std::strerror(errno));
  }
  std::string bytes;
  char chunk[1 << 16];
  std::size_t count = 0;
  while ((count = std::fread(chunk, 1, sizeof chunk, file.get())) > 0) {
    bytes.append(chunk, count);
  }
  // fread returns 0 both at the end and on failure, so only ferror tells a complete read from one
  // cut short.
  if (std::ferror(file.get())) {
    throw std::runtime_error(std::strerror(errno));
  }
  return bytes;
}

}  // namespace zynrun
