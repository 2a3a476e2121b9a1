// The bandwidth limit for a kernel's traffic (zynlimit::BandwidthLimit): it reads as many bytes
// per element as the kernel only reads, and reads and writes as many as it writes, with the
// widest vector loop the processor has, split over threads by the host's dispatch like the
// kernel's domain.
#pragma once

#include "SyntheticData.h"
#include "zynlimit/BandwidthLimit.h"

namespace zynrun {

class BandwidthReference {
 public:
  BandwidthReference(unsigned n, const Traffic& traffic);

  // One pass over all n elements on threads threads (0: all cores).
  void run(unsigned threads) { m_limit.run(threads); }
  // Bytes one pass moves, counted as Traffic counts them.
  double bytesMoved() const { return m_limit.bytesMoved(); }

 private:
  zynlimit::BandwidthLimit m_limit;
};

}  // namespace zynrun
