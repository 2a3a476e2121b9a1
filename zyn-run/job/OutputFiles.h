// Writing a job's output buffers as .npy files, all or none. Paths are resolved as the system
// resolves them: the folder must exist (a step through a missing folder is refused, ".." and all),
// and a destination is a regular file or does not exist yet. A symbolic link destination is
// followed to the file it leads to, which is replaced; a link that leads to no file is refused.
// No two outputs may name one file, however it is spelled (a.npy, ./a.npy, a symlink or a hard
// link to it), and no output may name the job file or any input file but its own buffer's,
// which is read in full before anything is written.
#pragma once

#include <cstddef>
#include <functional>

#include "Buffer.h"
#include "Job.h"

namespace zynrun {

// Throws a UserError at the output's key when a destination breaks the rules above, its folder
// does not exist or it is a folder itself.
void checkOutputDestinations(const Job& job);

// The steps of writeOutputs that a caller may watch: after each output's temporary file is
// complete, and after each output is in place.
enum class OutputStep { Written, Renamed };
using OutputWatcher = std::function<void(OutputStep step, std::size_t done)>;

// Writes each buffer, straight from its storage, to a hidden temporary file beside its
// destination, with the permissions and owner of the file it replaces (a new file gets
// 0666 & ~umask); only when every one is complete are they moved into place, each by exchanging
// it with the old file, which stays under the temporary name until the last move has succeeded.
// When one move fails, the destinations moved before it get their old files back and those that
// did not exist are removed. A termination signal that arrives while temporaries are written
// ends the run once they are removed; one that arrives during the moves takes effect after
// them (HeldSignals). Throws a UserError at the failing output's key for a destination that
// cannot be created or replaced, and a std::runtime_error for a failed write (a full disk, a
// file past the size limit), with every temporary file removed; a destination that could not
// be put back is named in the message, with where its old file was kept.
void writeOutputs(const Job& job, const BufferSet& buffers, const OutputWatcher& watch = {});

}  // namespace zynrun
