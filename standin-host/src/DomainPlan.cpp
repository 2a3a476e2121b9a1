#include "zynhost/DomainPlan.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <stdexcept>
#include <vector>

#include "BindingGeneration.h"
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
  const unsigned* offsetAt;  // where offset is read, or null for offset 0

  // Both ends are exclusive: bytes [0, 16) and [16, 32) touch but do not overlap.
  bool overlaps(const BoundStorage& other) const { return begin < other.end && other.begin < end; }
  // True if both are arrays whose windows pair each index with the very same element.
  bool sameElements(const BoundStorage& other) const {
    // Equal offsets matter: with offsets 0 and 1 on one array, index 7 reaches element 7 through
    // one and 8 through the other, so one part could read what its neighbour writes.
    return array && other.array && begin == other.begin && stride == other.stride &&
           count == other.count && offset == other.offset;
  }
};

// The kernels whose bound storage a thread keeps, each replaced in turn...
constexpr std::size_t kKeptKernels = 4;
// ...if they have at most this many bound parameters.
constexpr std::size_t kKeptParameters = 8;

struct KeptBindings {
  std::size_t count = 0;
  std::array<BoundStorage, kKeptParameters> storage{};
};

// What this thread read of the bindings of its last kernels, so that a call with the same
// bindings (the usual case: a step of a simulation calls the same kernel on the same arrays)
// reads a few lines of its own instead of walking every parameter, whose lines a pause leaves
// cold. The keys and their generations fill the first cache line.
struct alignas(64) KeptSplitInputs {
  std::array<const zyn::CpuKernel*, kKeptKernels> kernels{};
  std::array<std::uint64_t, kKeptKernels> generations{};
  std::size_t next = 0;
  std::array<KeptBindings, kKeptKernels> bindings{};
};
// On the heap, so that the library's thread-local storage stays a few bytes: loaded into a
// running process (zynaxpy under Python), the library takes it from a small static block.
thread_local std::unique_ptr<KeptSplitInputs> t_kept;

KeptSplitInputs& keptSplitInputs() {
  if (!t_kept) {
    t_kept = std::make_unique<KeptSplitInputs>();
  }
  return *t_kept;
}

// The bound parameters' storage as bound now, or nothing when a format is unknown. Unbound
// parameters are left out: running the kernel fails on them before any range runs.
std::optional<std::vector<BoundStorage>> readBoundStorage(const zyn::CpuKernel& kernel) {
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
      bound.push_back({data, data + count * stride, true, written, stride, count, 0,
                       offsetAddressOf(kernel, *array)});
    } else {
      const auto value = reinterpret_cast<std::uintptr_t>(
          static_cast<const zyn::ScalarParameter*>(parameter)->getValue());
      bound.push_back({value, value + stride, false, written, stride, 1, 0, nullptr});
    }
  }
  return bound;
}

// The bound parameters' storage with their offsets as they are now, or nothing when a format
// is unknown: this thread's kept reading while the bindings have not changed since, else read
// anew (into unkept when there are too many to keep). The generation is read before the
// bindings, so that a change while they are read leaves the kept reading stale, not wrong.
std::optional<std::span<BoundStorage>> boundStorage(const zyn::CpuKernel& kernel,
                                                    std::vector<BoundStorage>& unkept) {
  const std::uint64_t generation = bindingGeneration();
  KeptSplitInputs& kept = keptSplitInputs();
  const auto found = static_cast<std::size_t>(
      std::find(kept.kernels.begin(), kept.kernels.end(), &kernel) - kept.kernels.begin());
  std::span<BoundStorage> bound;
  if (found < kKeptKernels && kept.generations[found] == generation) {
    bound = std::span(kept.bindings[found].storage).first(kept.bindings[found].count);
  } else {
    std::optional<std::vector<BoundStorage>> read = readBoundStorage(kernel);
    if (!read) {
      return std::nullopt;
    }
    if (read->size() <= kKeptParameters) {
      const std::size_t slot = found < kKeptKernels ? found : kept.next++ % kKeptKernels;
      kept.kernels[slot] = &kernel;
      kept.generations[slot] = generation;
      KeptBindings& entry = kept.bindings[slot];
      entry.count = read->size();
      std::copy(read->begin(), read->end(), entry.storage.begin());
      bound = std::span(entry.storage).first(entry.count);
    } else {
      unkept = std::move(*read);
      bound = unkept;
    }
  }
  for (BoundStorage& storage : bound) {
    storage.offset = storage.offsetAt != nullptr ? *storage.offsetAt : 0;
  }
  return bound;
}

// Why parts of domain could compute otherwise than one range over bound, or Unsplit::None.
Unsplit hazardIn(std::span<const BoundStorage> bound, zyn::IndexRangeT<unsigned> domain) {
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

PartLayout layoutOf(std::span<const BoundStorage> bound) {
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

std::atomic<std::uint64_t> g_bindingGeneration{0};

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
  std::vector<BoundStorage> unkept;
  const std::optional<std::span<BoundStorage>> bound = boundStorage(kernel, unkept);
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
