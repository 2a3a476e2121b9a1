/*
 * Reads .npy files, from disk or from bytes in memory, and writes them. Both ways of reading run
 * the same checks in the same order: dataStartOf finds where the header ends, headerOf parses it,
 * and dataBytesOf compares the shape with the bytes that follow. Each step relies on what the one
 * before has checked, so the order must stay.
 */
#include "NpyFile.h"

#include <algorithm>
#include <cstdint>
#include <limits>
#include <ostream>
#include <string>
#include <tuple>
#include <utility>

#include "FileBytes.h"

namespace zynrun {
namespace {

// The hex escape ends before N, which is not a hex digit, so the magic is six bytes long.
constexpr std::string_view kMagic = "\x93NUMPY";
constexpr std::size_t kAlignment = 64;
// Magic, version and the longest header length field.
constexpr std::size_t kLongestPrefix = kMagic.size() + 2 + 4;

std::size_t itemSize(const std::string& descr) {
  if (descr == "<f8") {
    return 8;
  }
  if (descr == "<u4") {
    return 4;
  }
  throw NpyError("dtype '" + excerpt(descr) + "' is not supported (only '<f8' and '<u4')");
}

std::uint32_t littleEndian(std::string_view bytes) {
  std::uint32_t value = 0;
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    // Without the cast to unsigned char, a byte from 0x80 up could be sign-extended and set all
    // the higher bits. Bytes 0x76 0x00 give 118. The shift limits the input to four bytes.
    value |= std::uint32_t{static_cast<unsigned char>(bytes[i])} << (8 * i);
  }
  return value;
}

std::uint64_t elementCount(const std::vector<std::uint64_t>& shape) {
  std::uint64_t count = 1;
  for (std::uint64_t dimension : shape) {
    // Dividing first detects overflow before it happens, and a zero dimension is kept out of the
    // division. Order matters: (0, 2^40, 2^40) counts 0 elements, while (2^40, 2^40, 0) is refused
    // before its zero is reached.
    if (dimension != 0 && count > std::numeric_limits<std::uint64_t>::max() / dimension) {
      throw NpyError("shape " + shapeText(shape) + " is too large");
    }
    count *= dimension;
  }
  return count;
}

// Where the data starts, from the first bytes of the file (kLongestPrefix, or all of a
// shorter file): the prefix and the header length that it gives.
std::size_t dataStartOf(std::string_view start) {
  constexpr std::size_t kVersionEnd = kMagic.size() + 2;
  // The size check makes the version byte safe to index, since the magic alone may be all there
  // is.
  if (!start.starts_with(kMagic) || start.size() < kVersionEnd) {
    throw NpyError("not a .npy file (no \\x93NUMPY magic)");
  }
  const unsigned major = static_cast<unsigned char>(start[kMagic.size()]);
  if (major < 1 || major > 3) {
    throw NpyError(".npy version " + std::to_string(major) + " is not supported");
  }
  // Version 1 stores the header length in two bytes, versions 2 and 3 in four.
  const std::size_t lengthBytes = major == 1 ? 2 : 4;
  if (start.size() < kVersionEnd + lengthBytes) {
    throw NpyError("truncated in the header");
  }
  const std::size_t headerLength = littleEndian(start.substr(kVersionEnd, lengthBytes));
  // Checked before the length is used for reading, so a corrupt four-byte length cannot ask for
  // gigabytes. A version 1 length, at most 65535, is always within the limit.
  if (headerLength > kMaxNpyHeaderBytes) {
    throw NpyError("header of " + std::to_string(headerLength) + " bytes, more than " +
                   std::to_string(kMaxNpyHeaderBytes));
  }
  return kVersionEnd + lengthBytes + headerLength;
}

// The header of a file whose first dataStart bytes are start.
NpyHeader headerOf(std::string_view start, std::size_t dataStart) {
  // Tests only for version 1 because dataStartOf has already refused anything but 1 to 3. The text
  // is cut at dataStart since parseNpy passes the whole file, data included.
  const std::size_t headerStart = kMagic.size() + 2 + (start[kMagic.size()] == 1 ? 2 : 4);
  const std::string_view text = start.substr(headerStart, dataStart - headerStart);
  if (!text.ends_with('\n')) {
    throw NpyError("bad header: it does not end in a line break");
  }
  NpyHeader header = parseNpyHeader(text);
  if (header.fortranOrder) {
    throw NpyError("data in Fortran order (only C order is read)");
  }
  return header;
}

// The bytes of data that header promises, checked against the available bytes that follow it.
std::size_t dataBytesOf(const NpyHeader& header, std::size_t available) {
  const std::size_t size = itemSize(header.descr);
  const std::uint64_t count = elementCount(header.shape);
  // Comparing against a quotient keeps count * size from overflowing here and below. For shape
  // (3,) of '<f8', 20 available bytes hold 2 values and are too few; 30 bytes hold 3 but leave 6
  // after the data, which the next check refuses.
  if (count > available / size) {
    throw NpyError("truncated: shape " + shapeText(header.shape) + " of '" + header.descr +
                   "' needs " + std::to_string(count) + " values, the file holds " +
                   std::to_string(available / size));
  }
  if (count * size < available) {
    throw NpyError(std::to_string(available - count * size) + " bytes after the data");
  }
  // Both checks passed, so this equals count * size.
  return available;
}

std::vector<std::byte> bytesOf(std::string_view data) {
  std::vector<std::byte> bytes(data.size());
  std::transform(data.begin(), data.end(), bytes.begin(),
                 [](char c) { return static_cast<std::byte>(c); });
  return bytes;
}

// Reads the prefix and header of file, returning the header and where the data starts.
std::pair<NpyHeader, std::size_t> readHeader(InputFile& file) {
  std::string start = file.read(std::min(file.size(), kLongestPrefix));
  const std::size_t dataStart = dataStartOf(start);
  if (file.size() < dataStart) {
    throw NpyError("truncated in the header");
  }
  start += file.read(dataStart - start.size());
  return {headerOf(start, dataStart), dataStart};
}

// Runs read, with a failure to read reported as an NpyError.
template <class Read>
void readingNpy(const Read& read) {
  try {
    read();
  } catch (const NpyError&) {
    // Rethrown as it is, so that a message about the content does not get the "cannot read: "
    // prefix meant for other failures.
    throw;
  } catch (const std::runtime_error& error) {
    throw NpyError(std::string("cannot read: ") + error.what());
  }
}

}  // namespace

NpyReader::NpyReader(const std::filesystem::path& path) {
  readingNpy([&] {
    m_file = std::make_unique<InputFile>(path);
    std::size_t dataStart = 0;
    std::tie(m_header, dataStart) = readHeader(*m_file);
    // The subtraction cannot wrap: readHeader has refused a file shorter than dataStart.
    m_dataBytes = dataBytesOf(m_header, m_file->size() - dataStart);
  });
}

// Calls continue one after another through the data, and their counts together should stay within
// dataBytes().
void NpyReader::read(std::byte* to, std::size_t count) {
  readingNpy([&] { m_file->readInto(to, count); });
}

NpyArray readNpy(const std::filesystem::path& path) {
  NpyReader reader(path);
  std::vector<std::byte> data(reader.dataBytes());
  reader.read(data.data(), data.size());
  return {reader.header(), std::move(data)};
}

NpyArray parseNpy(std::string_view bytes) {
  const std::size_t dataStart = dataStartOf(bytes.substr(0, kLongestPrefix));
  if (bytes.size() < dataStart) {
    throw NpyError("truncated in the header");
  }
  NpyHeader header = headerOf(bytes, dataStart);
  // Called for its checks alone; the size it returns is that of the bytes copied below.
  dataBytesOf(header, bytes.size() - dataStart);
  return {std::move(header), bytesOf(bytes.substr(dataStart))};
}

std::string npyFilePrefix(const NpyHeader& header) {
  constexpr std::size_t kPrefix = kMagic.size() + 2 + 2;
  std::string text = npyHeaderText(header);
  // Rounds prefix, text and the final line break up to a multiple of 64. A text of 60 bytes makes
  // 10 + 60 + 1 = 71, rounded to 128, so 57 spaces are added; a text of 53 makes exactly 64 and
  // gets none.
  const std::size_t padded = (kPrefix + text.size() + 1 + kAlignment - 1) / kAlignment * kAlignment;
  text.append(padded - kPrefix - text.size() - 1, ' ');
  text += '\n';
  const std::size_t length = text.size();
  std::string prefix(kMagic);
  // Version 1.0, then the length of the padded text with its line break, low byte first: 118 is
  // stored as 0x76 0x00. Two bytes hold lengths up to 65535.
  prefix += {1, 0, static_cast<char>(length & 0xff), static_cast<char>(length >> 8)};
  return prefix + text;
}

// The caller sees to it that size matches the header's shape and dtype, as the reader refuses a
// file where they differ. Whether the writes succeeded is left in the state of out.
void writeNpy(std::ostream& out, const NpyHeader& header, const std::byte* data, std::size_t size) {
  const std::string prefix = npyFilePrefix(header);
  out.write(prefix.data(), static_cast<std::streamsize>(prefix.size()));
  out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
}

}  // namespace zynrun
