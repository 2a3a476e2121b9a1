// The .npy reader and the buffer conversions on arbitrary bytes: a file is refused with an
// NpyError or read; a buffer made from it is written in zyn-run's own layout and must read back
// to the same bytes.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <string_view>

#include "BufferFiles.h"
#include "NpyFile.h"

namespace {

constexpr zynrun::ElementType kTypes[] = {zynrun::ElementType::Real, zynrun::ElementType::Vec3,
                                          zynrun::ElementType::UInt,
                                          zynrun::ElementType::Matrix3x3};

void expectReadsBack(const zynrun::Buffer& buffer) {
  std::ostringstream file;
  zynrun::writeNpy(file, zynrun::npyHeaderFor(buffer), buffer.data(), buffer.byteSize());
  const zynrun::Buffer again = zynrun::bufferFromNpy(zynrun::parseNpy(file.str()), buffer.type());
  if (again.count() != buffer.count() ||
      !std::equal(buffer.data(), buffer.data() + buffer.byteSize(), again.data())) {
    std::fprintf(stderr, "a written buffer of %u elements reads back differently\n",
                 buffer.count());
    std::abort();
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* bytes, std::size_t size) {
  zynrun::NpyArray array;
  try {
    array = zynrun::parseNpy(std::string_view(reinterpret_cast<const char*>(bytes), size));
  } catch (const zynrun::NpyError&) {
    return 0;
  }
  for (const zynrun::ElementType type : kTypes) {
    try {
      expectReadsBack(zynrun::bufferFromNpy(array, type));
    } catch (const zynrun::NpyError&) {
    }
  }
  return 0;
}
