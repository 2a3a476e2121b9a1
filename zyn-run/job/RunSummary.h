// What zyn-run run prints after a job: the implementation, the ranges run or the domain with
// the parts it was split into and the threads that ran them (or why it ran as one range), the
// elements updated and the time, then each buffer: where it was written or, without an output file,
// its values. As people read it, or as one JSON object. Built in time linear in the job's size,
// before the outputs are written, so that nothing can fail in reporting a run that has changed
// files; every name and path from the job is escaped, so that none can reach a terminal as a
// command or fake a line.
#pragma once

#include <cstdint>
#include <string>

#include "Buffer.h"
#include "Job.h"
#include "RunPlan.h"
#include "zynhost/DomainPlan.h"

namespace zynrun {

struct RunSummary {
  std::string implementation;
  RunPlan plan;
  unsigned threads;            // asked for, 0 resolved to the number of cores
  zynhost::DomainPlan domain;  // how the host runs the domain, when plan.overThreads
  std::uint64_t elementsUpdated;
  double seconds;
};

// The summary's text, ending in a line break.
std::string runSummaryText(const RunSummary& summary, const Job& job, const BufferSet& buffers,
                           bool json);

}  // namespace zynrun
