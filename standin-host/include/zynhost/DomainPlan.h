// How the stand-in host runs a kernel's domain. It splits the domain into contiguous parts on
// several threads only where the parts provably compute what one in-order range call computes,
// judged from what a host knows of the parameters: access flags, formats (element strides),
// bound addresses and counts, and the offset convention (zynhost/OffsetConvention.h).
// Otherwise the domain runs as one range on the calling thread, and the plan says why.
#pragma once

#include "zyn/CpuKernel.h"
#include "zyn/Export.h"
#include "zyn/IndexRange.h"

namespace zynhost {

// The smallest part the host splits off when the caller leaves the choice to it: a part's work
// must be about twice what handing it to a worker costs, so that a split never runs slower
// than the one range would (benchmarks/results/host-measurements.md has the figures).
inline constexpr unsigned kMinimumPart = 12288;

// The grain that leaves the smallest part to the host (kMinimumPart); zyn-run, zynaxpy and the
// benchmarks pass it.
inline constexpr unsigned kDefaultGrain = 0;

enum class Unsplit {
  None,             // nothing keeps the domain whole: it is split
  OneThread,        // one thread was asked for, or the machine has one core
  TooSmall,         // fewer elements than two parts of the minimum size
  WrittenOverlap,   // written storage overlaps other bound storage, not element for element
  FactorInWritten,  // a scalar is bound inside written storage
  WindowWraps,      // an offset window passes 2^32 within the domain
  UnknownLayout,    // a parameter's format is unknown, so its storage cannot be judged
  Reversed,         // the domain's begin is past its end: an offset kernel runs it as it runs
                    // that range (zynhost/OffsetConvention.h)
};

struct DomainPlan {
  unsigned parts;    // ranges the domain runs as; 1: one range on the calling thread
  unsigned threads;  // threads that run the parts, the calling one included: workers that
                     // started (one that failed to start is not counted) and the caller
  Unsplit unsplit;   // why the domain is not split, when parts is 1
};

// How runDomain(domain, threads, grainSize) runs kernel's domain with the parameters as bound
// now, grainSize as partCount takes it. A call made while the workers serve
// another call (nested or concurrent) runs its domain on its own thread instead.
// Throws std::invalid_argument for more threads than kMaxRequestedThreads, and for a reversed
// domain of a kernel without offset parameters (worded as refusalText in zynhost/RangeRules.h).
ZYN_CORE_API DomainPlan planDomain(const zyn::CpuKernel& kernel, zyn::IndexRangeT<unsigned> domain,
                                   unsigned threads, unsigned grainSize);

// The parts a domain of elements splits into on threads (0: all cores) when nothing stands in
// the way: at most the elements over the grain (kDefaultGrain: kMinimumPart), and as
// partsOnThreads gives them for the threads; below 2 the domain runs as one range. Throws
// std::invalid_argument as planDomain does.
ZYN_CORE_API unsigned partCount(unsigned elements, unsigned threads, unsigned grainSize);

// A short phrase for people: "written storage overlaps other bound storage".
ZYN_CORE_API const char* describe(Unsplit unsplit);

}  // namespace zynhost
