// The buffers of a job, filled from their inline values or read from their .npy files.
#pragma once

#include "Buffer.h"
#include "Job.h"

namespace zynrun {

// Throws UserError naming the buffer's key, and the .npy file when that is what is wrong.
// Before it reads any data it compares the bytes of all buffers, from the inline values and the
// .npy headers, with the memory the system can give, and throws a std::runtime_error ("not
// enough memory for N buffers (X GiB); the system has Y GiB available") for a job that cannot
// fit.
BufferSet loadBuffers(const Job& job);

}  // namespace zynrun
