// The observer in force and the failure points (checkInjectedFailure), for the host's own sources.
#pragma once

#include <atomic>

#include "zynhost/Hooks.h"

namespace zynhost {

// The observer setObserver installed, or null.
extern std::atomic<Observer*> g_installedObserver;

// installed, or null on a thread inside a HostInspection.
Observer* unlessInspecting(Observer* installed);

// The installed observer, or null; null also on a thread inside a HostInspection. Every
// parameter fetch of a kernel asks, so with no observer installed this is one load and one
// branch; the thread-local count, which costs a call to reach, is looked at only with one.
inline Observer* observer() {
  Observer* const installed = g_installedObserver.load(std::memory_order_relaxed);
  if (installed == nullptr) [[likely]] {
    return nullptr;
  }
  return unlessInspecting(installed);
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
