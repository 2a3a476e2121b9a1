// The bandwidth limit for a kernel's traffic: a zynlimit::BandwidthLimit that reads as many
// bytes per element as the kernel only reads, and reads and writes as many as it writes, with
// the widest vector loop the processor has, split over threads like the kernel's domain.
#pragma once

#include "SyntheticData.h"
#include "zynlimit/BandwidthLimit.h"

namespace zynrun {

// The limit over n elements of traffic, each byte count rounded up to whole doubles.
zynlimit::BandwidthLimit bandwidthLimitFor(unsigned n, const Traffic& traffic);

}  // namespace zynrun
