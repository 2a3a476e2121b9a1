#include "zynhost/DomainPlan.h"

#include <algorithm>
#include <cstdint>
#include <optional>
#include <stdexcept>
#include <vector>

#include "DomainSplit.h"
#include "HookState.h"
#include "zynhost/DomainThreads.h"
#include "zynhost/OffsetConvention.h"
#include "zynhost/ParameterAccess.h"
#include "zynhost/RangeRules.h"

namespace zynhost {
namespace {

// The storage one bound parameter reaches, as far as a host can tell without knowing the
// kernel: a whole array, or a scalar's value.
struct BoundStorage {
  std::uintptr_t begin, end;  // bytes
  bool array, written;
  std::size_t stride;
  unsigned count, offset;

  bool overlaps(const BoundStorage& other) const { return begin < other.end && other.begin < end; }
  // True if both are arrays whose windows pair each index with the very same element.
  bool sameElements(const BoundStorage& other) const {
    return array && other.array && begin == other.begin && stride == other.stride &&
           count == other.count && offset == other.offset;
  }
};

// The bound parameters' storage, or nothing when a format is unknown. Unbound parameters are
// left out: running the kernel fails on them before any range runs.
std::optional<std::vector<BoundStorage>> boundStorage(const zyn::CpuKernel& kernel) {
  const HostInspection inspection;
  std::vector<BoundStorage> bound;
  for (const zyn::Parameter* parameter : kernel.getParameters()) {
    if (!parameter->isValid()) {
      continue;
    }
    if (parameter->getFormat() == nullptr) {
      return std::nullopt;
    }
    const std::size_t stride = parameter->getFormat()->getElementSize();
    const bool written = isWritten(*parameter);
    if (const auto* array = dynamic_cast<const zyn::ArrayParameter*>(parameter)) {
      const auto data = reinterpret_cast<std::uintptr_t>(array->getData());
      const unsigned count = array->getRange().size();
      bound.push_back(
          {data, data + count * stride, true, written, stride, count, offsetOf(kernel, *array)});
    } else {
      const auto value = reinterpret_cast<std::uintptr_t>(
          static_cast<const zyn::ScalarParameter*>(parameter)->getValue());
      bound.push_back({value, value + stride, false, written, stride, 1, 0});
    }
  }
  return bound;
}

// Why parts of domain could compute otherwise than one range over bound, or Unsplit::None.
Unsplit hazardIn(const std::vector<BoundStorage>& bound, zyn::IndexRangeT<unsigned> domain) {
  for (const BoundStorage& storage : bound) {
    if (storage.array && windowWraps(domain, storage.offset)) {
      return Unsplit::WindowWraps;
    }
  }
  for (const BoundStorage& written : bound) {
    if (!written.written) {
      continue;
    }
    for (const BoundStorage& other : bound) {
      if (&other == &written || !written.overlaps(other) || written.sameElements(other)) {
        continue;
      }
      return other.array ? Unsplit::WrittenOverlap : Unsplit::FactorInWritten;
    }
  }
  return Unsplit::None;
}

PartLayout layoutOf(const std::vector<BoundStorage>& bound) {
  const auto written = std::find_if(bound.begin(), bound.end(), [](const BoundStorage& storage) {
    return storage.array && storage.written;
  });
  if (written == bound.end()) {
    return {};
  }
  const std::uintptr_t first = written->begin + std::uintptr_t{written->offset} * written->stride;
  return {reinterpret_cast<const void*>(first), written->stride};
}

}  // namespace

bool runsReversed(const zyn::CpuKernel& kernel, zyn::IndexRangeT<unsigned> domain) {
  if (domain.begin() <= domain.end()) {
    return false;
  }
  if (!hasOffsetParameters(kernel)) {
    throw std::invalid_argument(refusalText({RangeFault::Reversed, nullptr}, domain) +
                                ": only a kernel with offset parameters takes a reversed domain");
  }
  return true;
}

SplitDecision decideSplit(const zyn::CpuKernel& kernel, zyn::IndexRangeT<unsigned> domain,
                          unsigned threads, unsigned grainSize) {
  const unsigned parts = partCount(domain.size(), threads, grainSize);
  if (parts < 2) {
    return {{1, 1, threadsFor(threads) < 2 ? Unsplit::OneThread : Unsplit::TooSmall}, {}};
  }
  const std::optional<std::vector<BoundStorage>> bound = boundStorage(kernel);
  if (!bound) {
    return {{1, 1, Unsplit::UnknownLayout}, {}};
  }
  if (const Unsplit hazard = hazardIn(*bound, domain); hazard != Unsplit::None) {
    return {{1, 1, hazard}, {}};
  }
  const unsigned ready = threadsReady(std::min(parts, threadsFor(threads)));
  if (ready < 2) {
    return {{1, 1, Unsplit::OneThread}, {}};
  }
  return {{parts, ready, Unsplit::None}, layoutOf(*bound)};
}

unsigned partCount(unsigned elements, unsigned threads, unsigned grainSize) {
  const unsigned available = threadsFor(threads);
  return belowTwoParts(elements, grainSize)
             ? 1
             : partsOnThreads(elements, available, smallestPart(grainSize));
}

DomainPlan planDomain(const zyn::CpuKernel& kernel, zyn::IndexRangeT<unsigned> domain,
                      unsigned threads, unsigned grainSize) {
  checkThreads(threads);
  if (runsReversed(kernel, domain)) {
    return {1, 1, Unsplit::Reversed};
  }
  return decideSplit(kernel, domain, threads, grainSize).plan;
}

const char* describe(Unsplit unsplit) {
  switch (unsplit) {
    case Unsplit::None:
      return "split";
    case Unsplit::OneThread:
      return "only one thread to run on";
    case Unsplit::TooSmall:
      return "too few elements to split";
    case Unsplit::WrittenOverlap:
      return "written storage overlaps other bound storage";
    case Unsplit::FactorInWritten:
      return "a scalar lies inside written storage";
    case Unsplit::WindowWraps:
      return "an offset window wraps past 2^32";
    case Unsplit::UnknownLayout:
      return "a parameter has no known format";
    case Unsplit::Reversed:
      return "a reversed domain runs as one range";
  }
  return "unknown";
}

}  // namespace zynhost
