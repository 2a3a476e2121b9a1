/*
 * Builds and parses .npy files at the byte level. The writer stores the dictionary and data as
 * given, without checking that they agree, so tests can make malformed files; it computes just the
 * padding and the length field.
 */
#include "NpyBytes.h"

#include <algorithm>
#include <fstream>
#include <stdexcept>

#include "ChildProcess.h"

namespace zyntest {

void writeNpyFile(const std::filesystem::path& path, const std::string& dict,
                  const std::string& bytes, int majorVersion) {
  const std::size_t lengthBytes = majorVersion == 1 ? 2 : 4;
  const std::size_t prefix = 8 + lengthBytes;
  std::string header = dict;
  const std::size_t unpadded = prefix + header.size() + 1;
  // A 59-character dict in version 1 gives 10 + 59 + 1 = 70, so 58 spaces follow and the data
  // starts at 128. The outer remainder adds none when already aligned.
  header.append((64 - unpadded % 64) % 64, ' ');
  header += '\n';
  std::string file = "\x93NUMPY";
  file += static_cast<char>(majorVersion);
  file += '\0';
  for (std::size_t i = 0; i < lengthBytes; ++i) {
    // The length is stored low byte first.
    file += static_cast<char>((header.size() >> (8 * i)) & 0xff);
  }
  file += header;
  file += bytes;
  std::ofstream(path, std::ios::binary) << file;
}

std::string npyDict(const std::string& descr, const std::string& shape) {
  return "{'descr': '" + descr + "', 'fortran_order': False, 'shape': " + shape + ", }";
}

NpyContent readNpyDoubles(const std::filesystem::path& path) {
  const std::string file = fileText(path);
  // The explicit length 8 keeps the zero byte, which would otherwise end the literal.
  if (file.size() < 10 || file.compare(0, 8, std::string("\x93NUMPY\x01\x00", 8)) != 0) {
    throw std::runtime_error(path.string() + " is not a version 1.0 .npy file");
  }
  const std::size_t length = static_cast<unsigned char>(file[8]) |
                             static_cast<std::size_t>(static_cast<unsigned char>(file[9])) << 8;
  NpyContent content;
  content.dataOffset = 10 + length;
  std::string dict = file.substr(10, length);
  dict.erase(dict.find_last_not_of(" \n") + 1);
  content.dict = dict;
  content.doubles.resize((file.size() - content.dataOffset) / sizeof(double));
  std::copy_n(file.data() + content.dataOffset, content.doubles.size() * sizeof(double),
              reinterpret_cast<char*>(content.doubles.data()));
  return content;
}

}  // namespace zyntest
