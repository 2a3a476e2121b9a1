// The process-wide workers that run the parts of a domain: kept from call to call and handed
// each call through a cache line of their own, with nothing allocated or locked per call. Each
// thread of a call takes parts nobody has started as it comes free, so a call may have more
// parts than threads, and the caller starts on the parts at once: it never waits for a worker
// that has not taken a part. Idle workers poll briefly (pause, then yield) and sleep after a
// few milliseconds without work, so no core stays busy once calls stop; sleeping workers are
// woken by one another, so a call wakes at most one itself. A child made by fork starts
// workers of its own.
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

// The threads, the calling one included, that a split call may run on when it asks for wanted
// (at least 1, capped at the cores): workers are started as needed. A worker that fails to
// start is not counted, and the pool then starts no more (a forked child tries afresh).
ZYN_CORE_API unsigned threadsReady(unsigned wanted);

// Runs work on each of parts contiguous parts of domain (partBegin's, at most kMaxParts) on up
// to threads threads as threadsReady gives them, and returns once all are done; the calling
// thread takes the first part. An exception from work reaches the caller after every part has
// ended. Returns false, having run nothing, when the workers are busy with another call (a
// nested or concurrent one): the caller then runs its domain itself. With fewer than 2 parts
// or 1 thread, work runs on the whole domain on the calling thread.
ZYN_CORE_API bool runInParts(zyn::IndexRangeT<unsigned> domain, unsigned parts, unsigned threads,
                             const PartLayout& layout, PartWork work);

}  // namespace zynhost
