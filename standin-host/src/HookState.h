// The test hooks as the host's own sources reach them. In the test build of the library
// (ZYNHOST_TEST_HOOKS) notify reports to the installed observer and checkInjectedFailure throws
// where failAt chose; in the shipped build both compile to nothing, so no parameter fetch asks
// for an observer.
#pragma once

#include "zynhost/FailurePoints.h"

#ifdef ZYNHOST_TEST_HOOKS

#include <atomic>

#include "zynhost/Hooks.h"

namespace zynhost {

// The observer setObserver installed, or null.
extern std::atomic<Observer*> g_installedObserver;

// installed, or null on a thread inside a HostInspection.
Observer* unlessInspecting(Observer* installed);

// The installed observer, or null; null also on a thread inside a HostInspection. With no
// observer installed this is one load and one branch; the thread-local count, which costs a
// call to reach, is looked at only with one.
inline Observer* observer() {
  Observer* const installed = g_installedObserver.load(std::memory_order_relaxed);
  if (installed == nullptr) [[likely]] {
    return nullptr;
  }
  return unlessInspecting(installed);
}

// Calls report(observer) with the observer in force, if any.
template <class Report>
void notify(const Report& report) {
  if (Observer* const watching = observer()) {
    report(*watching);
  }
}

// While one lives, the host's own reads of parameters on this thread are not reported to the
// observer, which watches what kernels fetch.
class HostInspection {
 public:
  HostInspection();
  ~HostInspection();
  HostInspection(const HostInspection&) = delete;
  HostInspection& operator=(const HostInspection&) = delete;
};

}  // namespace zynhost

#else

namespace zynhost {

// report, a generic callable, is never instantiated: the shipped build has no observer.
template <class Report>
void notify(const Report&) {}

inline void checkInjectedFailure(Operation) {}

class HostInspection {
 public:
  HostInspection() {}
  ~HostInspection() {}
  HostInspection(const HostInspection&) = delete;
  HostInspection& operator=(const HostInspection&) = delete;
};

}  // namespace zynhost

#endif
