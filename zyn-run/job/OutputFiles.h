// Writing a job's output buffers as .npy files, all or none. Paths are resolved as the system
// resolves them, relative to an open descriptor of each folder (Destination.h): the folder must
// exist (a step through a missing folder is refused, ".." and all), and a destination is a
// regular file or does not exist yet. A symbolic link destination is followed to the file it
// leads to, which is replaced; a link that leads to no file is refused. No two outputs may name
// one file, however it is spelled (a.npy, ./a.npy, a symlink or a hard link to it), and no
// output may name the job file or any input file but its own buffer's, which is read in full
// before anything is written.
#pragma once

#include <cstddef>
#include <functional>
#include <string>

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

struct OutputOptions {
  // Each temporary file is synced before it is moved in and each folder after the moves, so
  // that a crash cannot leave a destination empty or partly written after a finished run.
  bool sync = true;
  OutputWatcher watch;
  // Called once, with the folder as the job names it, when another run holds the lock of a
  // destination folder; the run then waits for it.
  std::function<void(const std::string& folder)> waiting;
  // Called when every output is in place and the old files are still kept. When it throws, or
  // a held signal arrives while it runs, every destination gets its old state back.
  std::function<void()> publish;
};

// Takes an exclusive flock on each destination folder, in the order of their device and inode
// numbers so that two runs cannot deadlock, and keeps them to the end. Writes each buffer,
// straight from its storage, to a hidden temporary file beside its destination, with the
// permissions and owner of the file it replaces (a new file gets 0666 & ~umask); only when every
// one is complete are they moved into place, each by exchanging it with the old file, which stays
// under the temporary name until publish has returned. When a move, a sync or publish fails, the
// destinations moved get their old files back and those that did not exist are removed. A
// signal held (HeldSignals) that arrives while temporaries are written ends the run once they are
// removed; one that arrives during the moves takes effect after them, without publish. Failures
// are thrown as FileFailure.h says, with every temporary file removed; a destination that could
// not be put back is named in the message, with where its old file was kept.
void writeOutputs(const Job& job, const BufferSet& buffers, const OutputOptions& options = {});

}  // namespace zynrun
