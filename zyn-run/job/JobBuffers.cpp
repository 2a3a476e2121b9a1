/*
 * Turns a job's data entries into named buffers in two passes over the same list. The first adds
 * up the sizes, opening .npy files only for their headers, and checks the total against memory;
 * the second fills each buffer in job order. A non-empty file path selects the .npy route,
 * otherwise the inline values are used.
 */
#include "JobBuffers.h"

#include <algorithm>
#include <cstdint>
#include <limits>
#include <stdexcept>
#include <string>
#include <vector>

#include "BufferFiles.h"
#include "ElementJson.h"
#include "NpyFile.h"
#include "SystemMemory.h"
#include "Wording.h"

namespace zynrun {
namespace {

Buffer inlineBuffer(const BufferSource& source) {
  const Location at = source.at.member("values");
  // Checked before the cast below, which would wrap: 4294967296 values would become a count of 0.
  if (source.values.size() > std::numeric_limits<unsigned>::max()) {
    throw at.error("too many elements");
  }
  Buffer buffer(source.type, static_cast<unsigned>(source.values.size()));
  for (unsigned i = 0; i < buffer.count(); ++i) {
    readElement(source.values[i], source.type, buffer.element(i), at.element(i));
  }
  return buffer;
}

Buffer fileBuffer(const BufferSource& source) {
  try {
    return readNpyBuffer(source.file, source.type);
  } catch (const NpyError& error) {
    // NpyError leaves out the file's name, so the name and the job key are added here.
    throw source.at.member("file").error(pathExcerpt(source.file.string()) + ": " + error.what());
  }
}

// The bytes that source's buffer will take; 0 for a file whose header is wrong and at most a
// buffer's largest count of elements, which loading reports when it is more.
std::uint64_t bytesOf(const BufferSource& source) {
  std::uint64_t count = source.values.size();
  if (!source.file.empty()) {
    try {
      const std::vector<std::uint64_t> shape = NpyReader(source.file).header().shape;
      count = shape.empty() ? 0 : shape.front();
    } catch (const NpyError&) {
      count = 0;
    }
  }
  // Clamping before multiplying keeps the product within 64 bits: 2^61 elements of 8 bytes would
  // wrap to 0.
  return std::min<std::uint64_t>(count, std::numeric_limits<unsigned>::max()) *
         elementSize(source.type);
}

void checkMemoryFor(const Job& job) {
  std::uint64_t total = 0;
  for (const BufferSource& source : job.data) {
    total += bytesOf(source);
  }
  checkMemoryFits(pathExcerpt(job.file), job.data.size(), total);
}

}  // namespace

BufferSet loadBuffers(const Job& job) {
  checkMemoryFor(job);
  BufferSet buffers;
  for (const BufferSource& source : job.data) {
    buffers.add(source.name, source.file.empty() ? inlineBuffer(source) : fileBuffer(source));
  }
  return buffers;
}

}  // namespace zynrun
