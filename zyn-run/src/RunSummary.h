// What zyn-run run prints after a job: the implementation, the ranges or domain run, the
// elements updated and the time, then each buffer: where it was written or, without an output
// file, its values. As people read it, or as one JSON object.
#pragma once

#include <cstdint>
#include <iosfwd>
#include <string>

#include "Buffer.h"
#include "Job.h"
#include "RunPlan.h"

namespace zynrun {

struct RunSummary {
  std::string implementation;
  RunPlan plan;
  unsigned threads;
  std::uint64_t elementsUpdated;
  double seconds;
};

void printRunSummary(std::ostream& out, const RunSummary& summary, const Job& job,
                     const BufferSet& buffers, bool json);

}  // namespace zynrun
