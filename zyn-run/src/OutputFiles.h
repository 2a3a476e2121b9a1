// Writing a job's output buffers as .npy files, all or none: each is written to a temporary
// file beside its destination, and only when every one is complete are they renamed into place.
#pragma once

#include "Buffer.h"
#include "Job.h"

namespace zynrun {

// Throws a UserError at the output's key when a destination's folder does not exist or the
// destination is a folder itself.
void checkOutputFolders(const Job& job);
// Throws a UserError at the output's key, having removed every temporary file, when one
// cannot be written.
void writeOutputs(const Job& job, BufferSet& buffers);

}  // namespace zynrun
