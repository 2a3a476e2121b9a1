/*
 * Fills one buffer for each entry of the job's "data", in that order. A source without a file path
 * takes its inline values, any other is read as .npy and converted to the declared type.
 */
#include "JobBuffers.h"

#include <limits>

#include "BufferFiles.h"
#include "ElementJson.h"
#include "Wording.h"

namespace zynrun {
namespace {

Buffer inlineBuffer(const BufferSource& source) {
  const Location at = source.at.member("values");
  // Must come before the cast: with a 32-bit unsigned, 4294967296 values would become a count of
  // 0.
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
    return bufferFromNpy(readNpy(source.file), source.type);
  } catch (const NpyError& error) {
    // The NpyError does not name the file, so the key in the job and the path are added here.
    throw source.at.member("file").error(pathExcerpt(source.file.string()) + ": " + error.what());
  }
}

}  // namespace

BufferSet loadBuffers(const Job& job) {
  BufferSet buffers;
  for (const BufferSource& source : job.data) {
    buffers.add(source.name, source.file.empty() ? inlineBuffer(source) : fileBuffer(source));
  }
  return buffers;
}

}  // namespace zynrun
