#include "NpyFile.h"

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <iterator>
#include <limits>
#include <string_view>

namespace zynrun {
namespace {

constexpr std::string_view kMagic = "\x93NUMPY";
constexpr std::size_t kAlignment = 64;

std::size_t itemSize(const std::string& descr) {
  if (descr == "<f8") {
    return 8;
  }
  if (descr == "<u4") {
    return 4;
  }
  throw NpyError("dtype '" + descr + "' is not supported (only '<f8' and '<u4')");
}

std::vector<std::byte> fileBytes(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    throw NpyError(std::string("cannot read: ") + std::strerror(errno));
  }
  std::vector<char> chars((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (in.bad()) {
    throw NpyError("cannot read the file");
  }
  std::vector<std::byte> bytes(chars.size());
  std::memcpy(bytes.data(), chars.data(), chars.size());
  return bytes;
}

std::uint32_t littleEndian(const std::byte* bytes, std::size_t count) {
  std::uint32_t value = 0;
  for (std::size_t i = 0; i < count; ++i) {
    value |= std::to_integer<std::uint32_t>(bytes[i]) << (8 * i);
  }
  return value;
}

std::uint64_t elementCount(const std::vector<std::uint64_t>& shape) {
  std::uint64_t count = 1;
  for (std::uint64_t dimension : shape) {
    if (dimension != 0 && count > std::numeric_limits<std::uint64_t>::max() / dimension) {
      throw NpyError("shape " + shapeText(shape) + " is too large");
    }
    count *= dimension;
  }
  return count;
}

}  // namespace

NpyArray readNpy(const std::filesystem::path& path) {
  const std::vector<std::byte> bytes = fileBytes(path);
  const std::size_t prefix = kMagic.size() + 2;
  if (bytes.size() < prefix || std::memcmp(bytes.data(), kMagic.data(), kMagic.size()) != 0) {
    throw NpyError("not a .npy file (no \\x93NUMPY magic)");
  }
  const auto major = std::to_integer<unsigned>(bytes[kMagic.size()]);
  if (major < 1 || major > 3) {
    throw NpyError(".npy version " + std::to_string(major) + " is not supported");
  }
  const std::size_t lengthBytes = major == 1 ? 2 : 4;
  if (bytes.size() < prefix + lengthBytes) {
    throw NpyError("truncated in the header");
  }
  const std::size_t headerLength = littleEndian(bytes.data() + prefix, lengthBytes);
  const std::size_t dataStart = prefix + lengthBytes + headerLength;
  if (bytes.size() < dataStart) {
    throw NpyError("truncated in the header");
  }
  const std::string_view text(reinterpret_cast<const char*>(bytes.data()) + prefix + lengthBytes,
                              headerLength);
  if (!text.ends_with('\n')) {
    throw NpyError("bad header: it does not end in a line break");
  }

  NpyArray array{parseNpyHeader(text), {}};
  const std::size_t size = itemSize(array.header.descr);
  if (array.header.fortranOrder) {
    throw NpyError("data in Fortran order (only C order is read)");
  }
  const std::uint64_t count = elementCount(array.header.shape);
  const std::size_t available = bytes.size() - dataStart;
  if (count > available / size) {
    throw NpyError("truncated: shape " + shapeText(array.header.shape) + " of '" +
                   array.header.descr + "' needs " + std::to_string(count) +
                   " values, the file holds " + std::to_string(available / size));
  }
  if (count * size < available) {
    throw NpyError(std::to_string(available - count * size) + " bytes after the data");
  }
  array.data.assign(bytes.begin() + static_cast<std::ptrdiff_t>(dataStart), bytes.end());
  return array;
}

void writeNpy(std::ostream& out, const NpyHeader& header, const std::byte* data, std::size_t size) {
  constexpr std::size_t kPrefix = kMagic.size() + 2 + 2;
  std::string text = npyHeaderText(header);
  const std::size_t padded = (kPrefix + text.size() + 1 + kAlignment - 1) / kAlignment * kAlignment;
  text.append(padded - kPrefix - text.size() - 1, ' ');
  text += '\n';
  const std::size_t length = text.size();
  out.write(kMagic.data(), static_cast<std::streamsize>(kMagic.size()));
  const char version[] = {1, 0, static_cast<char>(length & 0xff), static_cast<char>(length >> 8)};
  out.write(version, sizeof version);
  out.write(text.data(), static_cast<std::streamsize>(length));
  out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
}

}  // namespace zynrun
