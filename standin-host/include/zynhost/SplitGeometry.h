// How a domain is cut into parts: how many for a number of threads, and where they begin
// (contiguous parts of about equal size whose inner boundaries fall on elements of the written
// array that begin a cache line, so that no two threads write one line).
#pragma once

#include <cstddef>

#include "zyn/Export.h"
#include "zyn/IndexRange.h"

namespace zynhost {

// The most parts a domain is cut into.
inline constexpr unsigned kMaxParts = 1024;

// Domains of at least this many elements are far beyond the caches for any element type...
inline constexpr unsigned kManyPartsFrom = 1u << 21;
// ...and are cut into this many parts per thread.
inline constexpr unsigned kPartsPerThread = 8;

// The parts of a domain of elements on threads threads, with no part below smallestPart
// elements: one part per thread, except that a domain far beyond the caches gets several per
// thread, which threads take as they come free, so that a thread slowed by the system holds
// the call up by one short part rather than by a whole share. Below 2 the domain runs whole.
ZYN_CORE_API unsigned partsOnThreads(unsigned elements, unsigned threads, unsigned smallestPart);

// Where part boundaries go: at elements of the array at base, stride bytes apart, that begin a
// cache line (where the stride allows it).
struct PartLayout {
  const void* base = nullptr;
  std::size_t stride = 1;
};

// The first index of part k of parts of domain: contiguous parts of about equal size, each
// inner boundary moved down to the nearest element of layout that begins a cache line.
ZYN_CORE_API unsigned partBegin(zyn::IndexRangeT<unsigned> domain, unsigned parts, unsigned k,
                                const PartLayout& layout);

}  // namespace zynhost
