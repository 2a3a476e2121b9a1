// Writing a job's output buffers as .npy files, all or none. A destination is a regular file or
// does not exist yet; symlinks are followed, so the file that a link leads to is replaced. No two
// outputs may name one file, however it is spelled (a.npy, ./a.npy, a symlink or a hard link to
// it), and no output may name the job file or another buffer's input file; an output may replace
// its own buffer's input file, which is read in full before anything is written.
#pragma once

#include "Buffer.h"
#include "Job.h"

namespace zynrun {

// Throws a UserError at the output's key when a destination breaks the rules above, its folder
// does not exist or it is a folder itself.
void checkOutputDestinations(const Job& job);
// Writes each buffer to a temporary file beside its destination; only when every one is
// complete are they renamed into place. Each destination's old file is kept (as a hard link)
// until the last rename has succeeded, so when one fails the destinations renamed before it get
// their old files back and those that did not exist are removed. Throws a UserError at the
// failing output's key, with every temporary file removed; a destination that could not be
// put back is named in the message, with where its old file was kept.
void writeOutputs(const Job& job, const BufferSet& buffers);

}  // namespace zynrun
