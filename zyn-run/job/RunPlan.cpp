/*
 * Turns a job into the list of ranges to run, and gives it back only once the host's rules have
 * accepted every entry. An explicit list wins over a domain, and a domain over the default taken
 * from the kernel. A location is kept at the same index as its range, so that a refusal points at
 * the entry it came from.
 */
#include "RunPlan.h"

#include <optional>
#include <string>

#include "Wording.h"
#include "zyn/Parameter.h"

namespace zynrun {
namespace {

// "buffer "src", " for the buffer bound to array, or nothing.
std::string bufferText(const zyn::ArrayParameter& array, BufferSet& buffers) {
  // The array is matched by storage address and element count; without a match the refusal simply
  // names no buffer.
  for (const auto& [name, buffer] : buffers.entries()) {
    if (buffer.data() == array.getData() && buffer.count() == array.getRange().size()) {
      return "buffer " + inQuotes(name) + ", ";
    }
  }
  return {};
}

void checkRange(const zynhost::RangeRules& rules, Range range, BufferSet& buffers,
                const Location& at) {
  const zynhost::RangeCheck check = rules.check(range);
  if (check.fault != zynhost::RangeFault::None) {
    throw at.error(zynhost::refusalText(
        check, range, check.array != nullptr ? bufferText(*check.array, buffers) : ""));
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

RunPlan planRuns(const Job& job, const zyn::Task& kernel, BufferSet& buffers) {
  const zynhost::RangeRules rules(kernel);
  RunPlan plan;
  std::vector<Location> locations;
  if (job.ranges) {
    plan.ranges = *job.ranges;
    for (std::size_t i = 0; i < plan.ranges.size(); ++i) {
      locations.push_back(job.at("ranges").element(i));
    }
  } else {
    // The summary reads ranges.front() whenever overThreads is set, so this branch must leave
    // exactly one range.
    plan.overThreads = true;
    plan.ranges = {job.domain ? *job.domain : defaultDomain(rules, Location(job.file))};
    locations.push_back(job.domain ? job.at("domain") : Location(job.file, "default domain"));
  }
  // The first range refused throws, so later ones go unchecked.
  for (std::size_t i = 0; i < plan.ranges.size(); ++i) {
    checkRange(rules, plan.ranges[i], buffers, locations[i]);
  }
  return plan;
}

}  // namespace zynrun
