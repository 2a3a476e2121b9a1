// zyn-run bench: for each implementation and size, times the whole domain of synthetic data
// through the host's parallel dispatch, beside a memory-bandwidth reference that moves the same
// bytes with the same threads, and prints medians, rates and the ratio of the two. Calls are
// timed in batches long enough that reading the clock costs under 1 %: the time of a call is
// its batch's time over its calls, and the median is over repeat batches.
#pragma once

#include <cstddef>
#include <iosfwd>
#include <string>
#include <vector>

namespace zynrun {

struct BenchOptions {
  std::vector<std::string> implementations;  // empty: all
  std::vector<unsigned> sizes = {1000, 1000000};
  unsigned threads = 0;
  unsigned repeat = 5;
  std::size_t align = 64;  // of every buffer: 64, or 16 as malloc and NumPy give arrays
  bool json = false;
};

// Prints the results on out, progress on progress.
void runBench(const BenchOptions& options, std::ostream& out, std::ostream& progress);

}  // namespace zynrun
