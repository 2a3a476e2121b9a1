/*
 * Turns a kernel's traffic in bytes per element into a bandwidth limit counted in doubles.
 */
#include "BandwidthReference.h"

namespace zynrun {
namespace {

unsigned doublesFor(std::size_t bytes) {
  // 12 bytes give (12 + 7) / 8 = 2.
  return static_cast<unsigned>((bytes + sizeof(double) - 1) / sizeof(double));
}

}  // namespace

zynlimit::BandwidthLimit bandwidthLimitFor(unsigned n, const Traffic& traffic) {
  return zynlimit::BandwidthLimit(n, doublesFor(traffic.readOnlyBytes),
                                  doublesFor(traffic.writtenBytes));
}

}  // namespace zynrun
