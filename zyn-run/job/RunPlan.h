// The index ranges that a job runs on its kernel, each checked by the host's range rules
// (zynhost/RangeRules.h): a kernel with offset parameters gets every range unchanged, any other
// kernel is refused a range with begin > end or past an array. A reversed domain, which only an
// offset kernel gets, runs as one range, as the same range under "ranges" does, and counts as it.
#pragma once

#include <string>
#include <vector>

#include "Buffer.h"
#include "Job.h"
#include "zyn/Task.h"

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

// True when range has its begin past its end.
inline bool isReversed(Range range) { return range.begin() > range.end(); }

// "[begin, end)".
std::string rangeText(Range range);

}  // namespace zynrun
