// The buffers of a job, filled from their inline values or read from their .npy files.
#pragma once

#include "Buffer.h"
#include "Job.h"

namespace zynrun {

// Throws UserError naming the buffer's key, and the .npy file when that is what is wrong.
BufferSet loadBuffers(const Job& job);

}  // namespace zynrun
