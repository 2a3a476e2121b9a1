// zyn-run run: reads a job, binds a kernel of its implementation to the job's buffers, runs
// its ranges or its domain, writes the output buffers and prints a summary on standard output
// before the outputs are committed (OutputFiles.h).
#pragma once

#include <string>

namespace zynrun {

struct RunOptions {
  std::string job;
  unsigned threads = 0;
  bool json = false;
  bool sync = true;  // outputs synced to their device before the run ends
};

// Throws a UserError, before running anything and writing any file, for a job that does not
// fit the kernel or its data.
void runJob(const RunOptions& options);

}  // namespace zynrun
