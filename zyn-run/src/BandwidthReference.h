// A memory-bandwidth reference for a kernel's traffic: a plain streaming loop over n elements
// that reads as many bytes per element as the kernel only reads, and reads and writes as many
// as it writes, split over threads in the same grain as the kernel's domain.
#pragma once

#include <vector>

#include "SyntheticData.h"

namespace zynrun {

class BandwidthReference {
 public:
  BandwidthReference(unsigned n, const Traffic& traffic);

  // One pass over all n elements on threads threads (0: all cores).
  void run(unsigned threads);
  // Bytes one pass moves, counted as Traffic counts them.
  double bytesMoved() const;

 private:
  // The elements [begin, end) of one pass.
  void runBlock(unsigned begin, unsigned end);

  unsigned m_n;
  unsigned m_readDoubles;
  unsigned m_writtenDoubles;
  std::vector<double> m_read;
  std::vector<double> m_written;
};

}  // namespace zynrun
