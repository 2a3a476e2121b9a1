// Buffers in .npy files. A Real buffer is '<f8' of shape (n,), a UInt buffer '<u4' of shape
// (n,), a Vec3 buffer '<f8' of shape (n, 4) or (n, 3), a Matrix3x3 buffer '<f8' of shape
// (n, 3, 4) or (n, 3, 3); the short forms leave the fourth doubles 0. Buffers are written in
// the full layout, so every double of the storage is kept bit for bit.
#pragma once

#include <filesystem>

#include "Buffer.h"
#include "NpyFile.h"

namespace zynrun {

// The buffer of type that array holds; throws NpyError when its dtype or shape does not fit.
Buffer bufferFromNpy(const NpyArray& array, ElementType type);
// The buffer of type that the file at path holds, read straight into the buffer's storage;
// throws NpyError as readNpy and bufferFromNpy do.
Buffer readNpyBuffer(const std::filesystem::path& path, ElementType type);
// The header of buffer written as .npy.
NpyHeader npyHeaderFor(const Buffer& buffer);

}  // namespace zynrun
