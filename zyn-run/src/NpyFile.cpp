/*
 * Converts between .npy files and a header with raw element bytes. Reading loads the whole file,
 * checks the magic, version, header, dtype, order and size in turn, and copies the data only after
 * all of them pass. Each length taken from the file is compared with the bytes at hand before it
 * is used. Writing pads the header so that the data after it is aligned.
 */
#include "NpyFile.h"

#include <cstdint>
#include <cstring>
#include <limits>
#include <string_view>

#include "FileBytes.h"

namespace zynrun {
namespace {

// The escape ends after 93 because N is not a hexadecimal digit, so the magic is 6 bytes long.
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

// Takes at most 4 bytes, the lowest first: 0x76 0x01 gives 0x76 + 0x01 * 256 = 374.
std::uint32_t littleEndian(std::string_view bytes) {
  std::uint32_t value = 0;
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    value |= std::uint32_t{static_cast<unsigned char>(bytes[i])} << (8 * i);
  }
  return value;
}

// An empty shape, that of a scalar, gives 1 element, and a dimension of 0 gives 0.
std::uint64_t elementCount(const std::vector<std::uint64_t>& shape) {
  std::uint64_t count = 1;
  for (std::uint64_t dimension : shape) {
    // Divides instead of multiplying, so the product is tested before it can overflow; the test
    // for 0 keeps the division defined.
    if (dimension != 0 && count > std::numeric_limits<std::uint64_t>::max() / dimension) {
      throw NpyError("shape " + shapeText(shape) + " is too large");
    }
    count *= dimension;
  }
  return count;
}

}  // namespace

NpyArray readNpy(const std::filesystem::path& path) {
  std::string bytes;
  try {
    bytes = fileBytes(path);
  } catch (const std::runtime_error& error) {
    throw NpyError(std::string("cannot read: ") + error.what());
  }
  // The magic and two version bytes, 8 in all. Only the major version is read, as it decides how
  // wide the length field is.
  const std::size_t prefix = kMagic.size() + 2;
  if (!std::string_view(bytes).starts_with(kMagic) || bytes.size() < prefix) {
    throw NpyError("not a .npy file (no \\x93NUMPY magic)");
  }
  const unsigned major = static_cast<unsigned char>(bytes[kMagic.size()]);
  if (major < 1 || major > 3) {
    throw NpyError(".npy version " + std::to_string(major) + " is not supported");
  }
  const std::size_t lengthBytes = major == 1 ? 2 : 4;
  if (bytes.size() < prefix + lengthBytes) {
    throw NpyError("truncated in the header");
  }
  const std::size_t headerLength =
      littleEndian(std::string_view(bytes).substr(prefix, lengthBytes));
  const std::size_t dataStart = prefix + lengthBytes + headerLength;
  if (bytes.size() < dataStart) {
    throw NpyError("truncated in the header");
  }
  const std::string_view text = std::string_view(bytes).substr(prefix + lengthBytes, headerLength);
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
  // Comparing with a quotient avoids overflow in count * size, and once this has passed, the
  // product below is at most available.
  if (count > available / size) {
    throw NpyError("truncated: shape " + shapeText(array.header.shape) + " of '" +
                   array.header.descr + "' needs " + std::to_string(count) +
                   " values, the file holds " + std::to_string(available / size));
  }
  // With 17 bytes and 2 doubles, 17 / 8 = 2 passes the test above, and 17 - 16 = 1 byte is
  // reported here.
  if (count * size < available) {
    throw NpyError(std::to_string(available - count * size) + " bytes after the data");
  }
  array.data.resize(available);
  std::memcpy(array.data.data(), bytes.data() + dataStart, available);
  return array;
}

void writeNpy(std::ostream& out, const NpyHeader& header, const std::byte* data, std::size_t size) {
  constexpr std::size_t kPrefix = kMagic.size() + 2 + 2;
  std::string text = npyHeaderText(header);
  // Rounds the prefix, text and line break up to a multiple of 64. A text of 60 bytes gives 10 +
  // 60 + 1 = 71, so padded is 128; 57 spaces and the line break make the text 118 bytes, and 10 +
  // 118 = 128.
  const std::size_t padded = (kPrefix + text.size() + 1 + kAlignment - 1) / kAlignment * kAlignment;
  text.append(padded - kPrefix - text.size() - 1, ' ');
  text += '\n';
  const std::size_t length = text.size();
  out.write(kMagic.data(), static_cast<std::streamsize>(kMagic.size()));
  // Version 1.0, then the header's length with the low byte first. Two bytes hold at most 65535,
  // so the padded text must not be longer.
  const char version[] = {1, 0, static_cast<char>(length & 0xff), static_cast<char>(length >> 8)};
  out.write(version, sizeof version);
  out.write(text.data(), static_cast<std::streamsize>(length));
  out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
}

}  // namespace zynrun
