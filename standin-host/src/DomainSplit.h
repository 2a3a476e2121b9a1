// The host's decision on one domain: the plan that planDomain reports, and where the part
// boundaries go.
#pragma once

#include "zynhost/DomainPlan.h"
#include "zynhost/WorkerPool.h"

namespace zynhost {

struct SplitDecision {
  DomainPlan plan;
  PartLayout layout;  // the written array's element at index 0 of the domain's numbering
};

// The smallest part that grainSize, as runDomain takes it, allows: kMinimumPart for
// kDefaultGrain.
constexpr unsigned smallestPart(unsigned grainSize) {
  return grainSize != kDefaultGrain ? grainSize : kMinimumPart;
}

// True if a domain of elements is below two of the smallest parts, so that it runs as one
// range whatever the threads and the bindings.
inline bool belowTwoParts(unsigned elements, unsigned grainSize) {
  return elements / 2 < smallestPart(grainSize);
}

// True if domain's begin is past its end and kernel takes it, having offset parameters: it then
// runs as one range. Throws std::invalid_argument for such a domain of any other kernel.
bool runsReversed(const zyn::CpuKernel& kernel, zyn::IndexRangeT<unsigned> domain);

SplitDecision decideSplit(const zyn::CpuKernel& kernel, zyn::IndexRangeT<unsigned> domain,
                          unsigned threads, unsigned grainSize);

}  // namespace zynhost
