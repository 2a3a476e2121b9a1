// What zyn-run run prints after a job: the implementation, the ranges run or the domain with
// the threads it ran on (or why it ran as one range), the elements updated and the time, then each
// buffer: where it was written or, without an output file, its values. As people read it, or as one
// JSON object.
#pragma once

#include <cstdint>
#include <iosfwd>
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

void printRunSummary(std::ostream& out, const RunSummary& summary, const Job& job,
                     const BufferSet& buffers, bool json);

}  // namespace zynrun
