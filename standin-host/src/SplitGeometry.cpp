/*
 * Chooses how many parts a domain is cut into and where each begins. Cuts move back to an element
 * that begins a cache line, where the layout has one, so that neighbouring parts do not share a
 * line.
 */
#include "zynhost/SplitGeometry.h"

#include <algorithm>
#include <cstdint>
#include <numeric>

namespace zynhost {
namespace {

using Range = zyn::IndexRangeT<unsigned>;

constexpr std::size_t kCacheLine = 64;

// The smallest index at or after 0 whose element of layout begins a cache line, and the
// number of elements from one such element to the next.
struct LineGrid {
  unsigned first;
  unsigned period;
};

LineGrid lineGrid(const PartLayout& layout) {
  // A stride of 24 has gcd 8 with 64, so every 8th element falls at the same place in a line.
  const std::size_t period = kCacheLine / std::gcd(kCacheLine, layout.stride);
  const auto base = reinterpret_cast<std::uintptr_t>(layout.base);
  for (std::size_t j = 0; j < period; ++j) {
    if ((base + j * layout.stride) % kCacheLine == 0) {
      return {static_cast<unsigned>(j), static_cast<unsigned>(period)};
    }
  }
  return {0, static_cast<unsigned>(period)};
}

}  // namespace

unsigned partsOnThreads(unsigned elements, unsigned threads, unsigned smallestPart) {
  if (threads < 2) {
    return 1;
  }
  const unsigned perThread = elements >= kManyPartsFrom ? kPartsPerThread : 1;
  const std::uint64_t most = std::uint64_t{threads} * perThread;
  // Gives 0 if elements is below smallestPart, which must not be 0.
  return static_cast<unsigned>(std::min<std::uint64_t>({most, elements / smallestPart, kMaxParts}));
}

unsigned partBegin(Range domain, unsigned parts, unsigned k, const PartLayout& layout) {
  if (k == 0) {
    return domain.begin();
  }
  if (k >= parts) {
    return domain.end();
  }
  const auto nominal =
      static_cast<unsigned>(domain.begin() + std::uint64_t{domain.size()} * k / parts);
  const LineGrid grid = lineGrid(layout);
  // With nominal 66, first 1 and period 8, fromGrid is 1 and the cut moves to 65. A cut before the
  // domain is raised to its begin, so a part can be empty.
  const unsigned fromGrid = (nominal - grid.first) % grid.period;
  const unsigned aligned = nominal >= grid.first ? nominal - fromGrid : 0;
  return std::max(aligned, domain.begin());
}

}  // namespace zynhost
