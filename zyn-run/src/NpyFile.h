// Reading and writing NumPy .npy files of little-endian doubles ('<f8') or 32-bit unsigned
// integers ('<u4') in C order. The reader is strict: a bad magic, version, header, dtype or
// order, and data that is shorter or longer than the shape says, are errors.
#pragma once

#include <cstddef>
#include <filesystem>
#include <iosfwd>
#include <vector>

#include "NpyHeader.h"

namespace zynrun {

struct NpyArray {
  NpyHeader header;
  std::vector<std::byte> data;
};

// Throws NpyError saying what is wrong, without the file's name.
NpyArray readNpy(const std::filesystem::path& path);
// Writes a version 1.0 file whose data starts at a multiple of 64 bytes.
void writeNpy(std::ostream& out, const NpyHeader& header, const std::byte* data, std::size_t size);

}  // namespace zynrun
