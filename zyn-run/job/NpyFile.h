// Reading and writing NumPy .npy files of little-endian doubles ('<f8') or 32-bit unsigned
// integers ('<u4') in C order. The reader is strict: a bad magic, version, header, dtype or
// order, and data that is shorter or longer than the shape says, are errors. It reads no more
// than the header promises, and the header no more than kMaxNpyHeaderBytes.
#pragma once

#include <cstddef>
#include <filesystem>
#include <iosfwd>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "FileBytes.h"
#include "NpyHeader.h"

namespace zynrun {

// NumPy itself refuses headers over 10,000 bytes.
inline constexpr std::size_t kMaxNpyHeaderBytes = 1 << 16;

struct NpyArray {
  NpyHeader header;
  std::vector<std::byte> data;
};

// A .npy file open for reading its data: the header is read and checked, and the file holds
// exactly the data that the header promises. Throws NpyError saying what is wrong, without the
// file's name.
class NpyReader {
 public:
  explicit NpyReader(const std::filesystem::path& path);

  const NpyHeader& header() const { return m_header; }
  // Bytes of data after the header.
  std::size_t dataBytes() const { return m_dataBytes; }
  // Reads the next count bytes of data into to.
  void read(std::byte* to, std::size_t count);

 private:
  std::unique_ptr<InputFile> m_file;
  NpyHeader m_header;
  std::size_t m_dataBytes = 0;
};

// Throws NpyError saying what is wrong, without the file's name.
NpyArray readNpy(const std::filesystem::path& path);
// The array that the bytes of a whole .npy file hold; throws NpyError as readNpy does.
NpyArray parseNpy(std::string_view bytes);
// The bytes of a version 1.0 file before its data, which then starts at a multiple of 64 bytes.
std::string npyFilePrefix(const NpyHeader& header);
// Writes a version 1.0 file: npyFilePrefix(header), then the data.
void writeNpy(std::ostream& out, const NpyHeader& header, const std::byte* data, std::size_t size);

}  // namespace zynrun
