// zyn-run bench: for each implementation and size, times the whole domain of synthetic data
// through the host's parallel dispatch, beside a memory-bandwidth reference that moves the same
// bytes with the same threads, and prints medians, rates and the ratio of the two.
#pragma once

#include <iosfwd>
#include <string>
#include <vector>

namespace zynrun {

struct BenchOptions {
  std::vector<std::string> implementations;  // empty: all
  std::vector<unsigned> sizes = {1000, 1000000};
  unsigned threads = 0;
  unsigned repeat = 5;
  bool json = false;
};

// Prints the results on out, progress on progress.
void runBench(const BenchOptions& options, std::ostream& out, std::ostream& progress);

}  // namespace zynrun
