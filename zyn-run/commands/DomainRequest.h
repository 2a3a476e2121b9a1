// How zyn-run hands a domain to the host's parallel dispatch: the host chooses the parts and the
// threads it uses.
#pragma once

#include "zynhost/DomainPlan.h"
#include "zynhost/DomainThreads.h"

namespace zynrun {

// Leaves the smallest part to the host.
inline constexpr unsigned kGrainSize = zynhost::kDefaultGrain;

// The threads that the --threads value threads asks for: itself, or the number of cores for 0.
// The host may use fewer: see zynhost::planDomain.
inline unsigned threadsAskedFor(unsigned threads) {
  return threads != 0 ? threads : zynhost::coreCount();
}

}  // namespace zynrun
