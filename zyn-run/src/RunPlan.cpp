/*
 * Turns a job's ranges or domain into the plan that is run, and rejects what would reach outside
 * the bound arrays. Explicit ranges are kept in job order; otherwise the plan holds one range,
 * marked for threads. The checks read array sizes from the kernel, so its parameters must be bound
 * first.
 */
#include "RunPlan.h"

#include <algorithm>
#include <string>

#include "Wording.h"
#include "zyn/Parameter.h"
#include "zynhost/OffsetConvention.h"

namespace zynrun {
namespace {

// "array "source" (buffer "src", 5 elements)".
std::string arrayText(const zyn::ArrayParameter& array, BufferSet& buffers) {
  std::string text = "array " + inQuotes(array.getName().c_str()) + " (";
  // Parameters don't know their buffer's name, so it is found by address and element count; with
  // no match the text gives only the size.
  for (const auto& [name, buffer] : buffers.entries()) {
    if (buffer.data() == array.getData() && buffer.count() == array.getRange().size()) {
      text += "buffer " + inQuotes(name) + ", ";
      break;
    }
  }
  return text + plural(array.getRange().size(), "element") + ")";
}

void checkInsideArrays(const zyn::Task& kernel, Range range, BufferSet& buffers,
                       const Location& at) {
  if (isReversed(range)) {
    throw at.error("range " + rangeText(range) + " has its begin past its end");
  }
  // With reversed ranges already rejected, begin is at most end, so checking the end covers the
  // whole range.
  if (const zyn::ArrayParameter* array = zynhost::firstArrayShorterThan(kernel, range.end())) {
    throw at.error("range " + rangeText(range) + " reaches past " + arrayText(*array, buffers));
  }
}

Range defaultDomain(const zyn::Task& kernel, const Location& at) {
  const auto* target = dynamic_cast<const zyn::ArrayParameter*>(kernel.findParameter("target"));
  if (target == nullptr) {
    throw at.error(
        "no \"ranges\" or \"domain\", and the kernel has no array \"target\" to take "
        "the domain from");
  }
  return Range(0, target->getRange().size());
}

}  // namespace

std::string rangeText(Range range) {
  std::string text = "[";
  text.append(std::to_string(range.begin())).append(", ");
  return text.append(std::to_string(range.end())).append(")");
}

RunPlan planRuns(const Job& job, const zyn::Task& kernel, BufferSet& buffers) {
  RunPlan plan;
  // Runs parallel to plan.ranges: locations[i] is where an error in range i is reported.
  std::vector<Location> locations;
  if (job.ranges) {
    plan.ranges = *job.ranges;
    for (std::size_t i = 0; i < plan.ranges.size(); ++i) {
      locations.push_back(job.at("ranges").element(i));
    }
  } else {
    plan.overThreads = true;
    plan.ranges = {job.domain ? *job.domain : defaultDomain(kernel, Location(job.file))};
    locations.push_back(job.domain ? job.at("domain") : Location(job.file, "default domain"));
  }
  // With offset parameters, range indices need not be array indices, so neither check is made.
  if (!zynhost::hasOffsetParameters(kernel)) {
    for (std::size_t i = 0; i < plan.ranges.size(); ++i) {
      checkInsideArrays(kernel, plan.ranges[i], buffers, locations[i]);
    }
  }
  return plan;
}

}  // namespace zynrun
