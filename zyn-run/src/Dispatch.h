// How zyn-run hands a domain to the host's parallel dispatch: the smallest range it splits
// off, and the number of threads.
#pragma once

#include <tbb/info.h>

namespace zynrun {

// Small enough to spread a million elements over many threads, large enough that a range
// costs more than handing it to a thread.
inline constexpr unsigned kGrainSize = 4096;

// threads, or the number of cores when threads is 0.
inline unsigned threadCount(unsigned threads) {
  return threads != 0 ? threads : static_cast<unsigned>(tbb::info::default_concurrency());
}

}  // namespace zynrun
