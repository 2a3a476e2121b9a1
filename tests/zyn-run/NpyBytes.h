// .npy files for tests, written and read byte by byte, independently of zyn-run's own reader
// and writer: the header dictionary is given and checked as exact text.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace zyntest {

// Writes magic, version, header length, dict padded with spaces and a line break so that the
// data starts at a multiple of 64 bytes (as NumPy does), then bytes.
void writeNpyFile(const std::filesystem::path& path, const std::string& dict,
                  const std::string& bytes, int majorVersion = 1);
// The bytes of values, as stored.
template <class T>
std::string bytesOf(const std::vector<T>& values) {
  return std::string(reinterpret_cast<const char*>(values.data()), values.size() * sizeof(T));
}
// "{'descr': 'DESCR', 'fortran_order': False, 'shape': SHAPE, }".
std::string npyDict(const std::string& descr, const std::string& shape);

struct NpyContent {
  std::string dict;  // without the padding and the line break
  std::size_t dataOffset;
  std::vector<double> doubles;
};

// Reads a version 1.0 file of doubles; throws std::runtime_error when it is not one.
NpyContent readNpyDoubles(const std::filesystem::path& path);

}  // namespace zyntest
