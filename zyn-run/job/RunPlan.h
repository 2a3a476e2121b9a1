// The index ranges that a job runs on its kernel, each checked by the host's range rules
// (zynhost/RangeRules.h): a kernel with offset parameters gets every range unchanged, any other
// kernel is refused a range with begin > end or past an array. The host runs a reversed domain,
// which only an offset kernel gets, as one range, as the same range under "ranges" runs.
#pragma once

#include <string>
#include <vector>

#include "Buffer.h"
#include "Job.h"
#include "zyn/Task.h"
#include "zynhost/RangeRules.h"

namespace zynrun {

struct RunPlan {
  std::vector<Range> ranges;
  // True: ranges holds one domain that the host splits across threads. False: the ranges are
  // run one after another, in order, on one thread.
  bool overThreads = false;
};

// The job's ranges, or its domain, or else [0, element count of the array bound to "target").
// Throws a UserError naming the range and the array it does not fit.
RunPlan planRuns(const Job& job, const zyn::Task& kernel, BufferSet& buffers);

// "[begin, end)".
using zynhost::rangeText;

}  // namespace zynrun
