// The process-wide workers that run the parts of a domain: kept from call to call and handed
// each call through a cache line of their own, with nothing allocated or locked per call. Idle
// workers poll briefly (pause, then yield) and sleep after a few milliseconds without work, so
// no core stays busy once calls stop. A child made by fork starts workers of its own.
#pragma once

#include <type_traits>

#include "zyn/Export.h"
#include "zyn/IndexRange.h"
#include "zynhost/SplitGeometry.h"

namespace zynhost {

// A callable over one part, referred to (not copied) for the length of one call.
class PartWork {
 public:
  template <class Work>
  requires(!std::is_same_v<Work, PartWork> &&
           !std::is_same_v<Work, const PartWork>) explicit PartWork(Work& work)
      : m_work(&work), m_call([](void* held, zyn::IndexRangeT<unsigned> part) {
          (*static_cast<Work*>(held))(part);
        }) {}

  void operator()(zyn::IndexRangeT<unsigned> part) const { m_call(m_work, part); }

 private:
  void* m_work;
  void (*m_call)(void*, zyn::IndexRangeT<unsigned>);
};

// Runs work on each of parts contiguous parts of domain, the calling thread taking the first
// and workers the others, and returns once all are done; an exception from work reaches the
// caller after every part has ended. Returns false, having run nothing, when the workers are
// busy with another call (a nested or concurrent one): the caller then runs its domain itself.
// parts is at most the number of cores; fewer than 2 run on the calling thread.
ZYN_CORE_API bool runInParts(zyn::IndexRangeT<unsigned> domain, unsigned parts,
                             const PartLayout& layout, PartWork work);

}  // namespace zynhost
