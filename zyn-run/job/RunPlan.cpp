/*
 * Chooses the ranges of a job and returns them only when each has passed the host's rules. Ranges
 * listed in the job come first, then its domain, then the default taken from the kernel. Each
 * range is paired with a location, so that an error points to the place in the job that it came
 * from.
 */
#include "RunPlan.h"

#include <optional>
#include <string>

#include "Wording.h"
#include "zyn/Parameter.h"
#include "zynhost/RangeRules.h"

namespace zynrun {
namespace {

// "array "source" (buffer "src", 5 elements)".
std::string arrayText(const zyn::ArrayParameter& array, BufferSet& buffers) {
  std::string text = "array " + inQuotes(array.getName().c_str()) + " (";
  for (const auto& [name, buffer] : buffers.entries()) {
    // An array does not tell which buffer it is bound to, so the buffer is found by its storage
    // and element count. Without a match the text gives just the element count.
    if (buffer.data() == array.getData() && buffer.count() == array.getRange().size()) {
      text += "buffer " + inQuotes(name) + ", ";
      break;
    }
  }
  return text + plural(array.getRange().size(), "element") + ")";
}

void checkRange(const zynhost::RangeRules& rules, Range range, BufferSet& buffers,
                const Location& at) {
  const zynhost::RangeCheck check = rules.check(range);
  switch (check.fault) {
    case zynhost::RangeFault::None:
      return;
    case zynhost::RangeFault::Reversed:
      throw at.error("range " + rangeText(range) + " has its begin past its end");
    case zynhost::RangeFault::PastAnArray:
      // check.array is read for this fault alone.
      throw at.error("range " + rangeText(range) + " reaches past " +
                     arrayText(*check.array, buffers));
  }
}

Range defaultDomain(const zynhost::RangeRules& rules, const Location& at) {
  const std::optional<Range> domain = rules.defaultDomain();
  if (!domain) {
    throw at.error(
        "no \"ranges\" or \"domain\", and the kernel has no array \"target\" to take "
        "the domain from");
  }
  return *domain;
}

}  // namespace

std::string rangeText(Range range) {
  std::string text = "[";
  text.append(std::to_string(range.begin())).append(", ");
  return text.append(std::to_string(range.end())).append(")");
}

RunPlan planRuns(const Job& job, const zyn::Task& kernel, BufferSet& buffers) {
  const zynhost::RangeRules rules(kernel);
  RunPlan plan;
  // Runs parallel to plan.ranges: both branches add one location per range, and the checking loop
  // indexes the two together.
  std::vector<Location> locations;
  if (job.ranges) {
    plan.ranges = *job.ranges;
    for (std::size_t i = 0; i < plan.ranges.size(); ++i) {
      locations.push_back(job.at("ranges").element(i));
    }
  } else {
    plan.overThreads = true;
    // A plan with overThreads set holds exactly one range, which the summary reads with front().
    plan.ranges = {job.domain ? *job.domain : defaultDomain(rules, Location(job.file))};
    locations.push_back(job.domain ? job.at("domain") : Location(job.file, "default domain"));
  }
  for (std::size_t i = 0; i < plan.ranges.size(); ++i) {
    checkRange(rules, plan.ranges[i], buffers, locations[i]);
  }
  return plan;
}

}  // namespace zynrun
