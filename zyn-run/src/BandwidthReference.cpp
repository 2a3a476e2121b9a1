/*
 * Turns a kernel's traffic in bytes into whole doubles per element, rounding up: 12 bytes become
 * (12 + 7) / 8 = 2.
 */
#include "BandwidthReference.h"

namespace zynrun {
namespace {

unsigned doublesFor(std::size_t bytes) {
  return static_cast<unsigned>((bytes + sizeof(double) - 1) / sizeof(double));
}

}  // namespace

BandwidthReference::BandwidthReference(unsigned n, const Traffic& traffic)
    : m_limit(n, doublesFor(traffic.readOnlyBytes), doublesFor(traffic.writtenBytes)) {}

}  // namespace zynrun
