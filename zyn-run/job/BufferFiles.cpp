#include "BufferFiles.h"

#include <algorithm>
#include <limits>

namespace zynrun {
namespace {

constexpr std::uint64_t kDoublesPerRow = 4;

struct Layout {
  const char* descr;
  std::vector<std::uint64_t> fullRow;   // the shape after n in the storage layout
  std::vector<std::uint64_t> shortRow;  // the shape after n without the fourth doubles, if any
};

// The host's layout of type (zynhost/ElementTypes.h); rows of four doubles may also come
// without their fourth.
Layout layoutOf(ElementType type) {
  const zynhost::ElementTypeInfo& info = zynhost::elementType(type);
  Layout layout{info.number == zynhost::Number::Double ? "<f8" : "<u4",
                {info.shape.begin(), info.shape.end()},
                {}};
  if (!layout.fullRow.empty()) {
    layout.shortRow = layout.fullRow;
    layout.shortRow.back() = kDoublesPerRow - 1;
  }
  return layout;
}

std::string expectedShapes(const Layout& layout) {
  std::string text = zynhost::arrayShapeText(layout.fullRow);
  if (!layout.shortRow.empty()) {
    text += " or " + zynhost::arrayShapeText(layout.shortRow);
  }
  return text;
}

bool rowIs(const std::vector<std::uint64_t>& shape, const std::vector<std::uint64_t>& row) {
  return shape.size() == row.size() + 1 && std::equal(row.begin(), row.end(), shape.begin() + 1);
}

// Checks that header fits a buffer of type; true when its rows are the full storage layout,
// false when they leave out the fourth doubles.
bool checkedFullRows(const NpyHeader& header, ElementType type) {
  const Layout layout = layoutOf(type);
  const std::string name(typeName(type));
  if (header.descr != layout.descr) {
    throw NpyError("holds '" + excerpt(header.descr) + "' values; a " + name + " buffer needs '" +
                   layout.descr + "'");
  }
  const std::vector<std::uint64_t>& shape = header.shape;
  const bool full = rowIs(shape, layout.fullRow);
  const bool padded = !layout.shortRow.empty() && rowIs(shape, layout.shortRow);
  if (!full && !padded) {
    throw NpyError("shape " + shapeText(shape) + " does not fit a " + name +
                   " buffer, which needs " + expectedShapes(layout));
  }
  if (shape[0] > std::numeric_limits<unsigned>::max()) {
    throw NpyError("holds " + std::to_string(shape[0]) + " elements, more than a buffer can hold");
  }
  return full;
}

// The buffer of type for header, filled by read(to, offset, count), which gives count bytes of
// the data from offset on.
template <class Read>
Buffer filledBuffer(const NpyHeader& header, ElementType type, const Read& read) {
  const bool full = checkedFullRows(header, type);
  Buffer buffer(type, static_cast<unsigned>(header.shape[0]));
  if (full) {
    read(buffer.data(), 0, buffer.byteSize());
    return buffer;
  }
  // Short rows: each row of the file fills the first doubles of a four-double row. They are
  // read in blocks of rows, so that a block of the file is all the memory this takes beyond
  // the buffer.
  constexpr std::size_t kBlockRows = 1 << 14;
  const std::size_t rowBytes = header.shape.back() * sizeof(double);
  const std::size_t rows = buffer.byteSize() / (kDoublesPerRow * sizeof(double));
  std::vector<std::byte> block(std::min(rows, kBlockRows) * rowBytes);
  for (std::size_t first = 0; first < rows; first += kBlockRows) {
    const std::size_t count = std::min(rows - first, kBlockRows);
    read(block.data(), first * rowBytes, count * rowBytes);
    for (std::size_t row = 0; row < count; ++row) {
      std::copy_n(block.begin() + static_cast<std::ptrdiff_t>(row * rowBytes), rowBytes,
                  buffer.data() + (first + row) * kDoublesPerRow * sizeof(double));
    }
  }
  return buffer;
}

}  // namespace

Buffer bufferFromNpy(const NpyArray& array, ElementType type) {
  // Copies go through std::copy_n: the storage of an empty array may be a null pointer, which
  // memcpy must not be given even for zero bytes.
  return filledBuffer(
      array.header, type, [&](std::byte* to, std::size_t offset, std::size_t count) {
        std::copy_n(array.data.begin() + static_cast<std::ptrdiff_t>(offset), count, to);
      });
}

Buffer readNpyBuffer(const std::filesystem::path& path, ElementType type) {
  NpyReader reader(path);
  return filledBuffer(reader.header(), type, [&](std::byte* to, std::size_t, std::size_t count) {
    reader.read(to, count);
  });
}

NpyHeader npyHeaderFor(const Buffer& buffer) {
  const Layout layout = layoutOf(buffer.type());
  std::vector<std::uint64_t> shape = {buffer.count()};
  shape.insert(shape.end(), layout.fullRow.begin(), layout.fullRow.end());
  return {layout.descr, false, shape};
}

}  // namespace zynrun
