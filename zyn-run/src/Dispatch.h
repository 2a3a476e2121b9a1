// How zyn-run hands a domain to the host's parallel dispatch: the host chooses the parts, and
// checks and resolves the thread count.
#pragma once

#include "zynhost/DomainThreads.h"

namespace zynrun {

// Leaves the smallest part to the host.
inline constexpr unsigned kGrainSize = 0;

// The threads a domain runs on for the --threads value threads (0: all cores).
inline unsigned threadCount(unsigned threads) { return zynhost::threadsFor(threads); }

}  // namespace zynrun
