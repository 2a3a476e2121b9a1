/*
 * Keeps the state behind the test hooks: the installed observer, a countdown per operation and a
 * per-thread count of live inspections. Observer's reports do nothing by default, so an observer
 * overrides just those it wants.
 */
#include "zynhost/Hooks.h"

#include <array>
#include <atomic>

#include "HookState.h"

namespace zynhost {
namespace {

std::array<std::atomic<unsigned>, kOperationCount> g_countdown{};
// A count and not a flag, so that inspections can nest: reports resume when the outermost one on
// the thread ends.
thread_local unsigned t_inspections = 0;

}  // namespace

Observer::~Observer() = default;
void Observer::gotData(const zyn::ArrayParameter&) {}
void Observer::gotRange(const zyn::ArrayParameter&) {}
void Observer::gotValue(const zyn::ScalarParameter&) {}
void Observer::parameterDeleted(const zyn::Parameter&) {}
void Observer::referencedDestroyed(const zyn::Referenced*) {}
void Observer::storageAllocated(const void*) {}
void Observer::storageReturned(const void*) {}
void Observer::sharedStringRequested(const char*) {}
void Observer::sharedStringAllocated(const char*) {}
void Observer::typeRequested(const zyn::ZynString&) {}
void Observer::implementationRemoved(const zyn::ZynString&) {}
void Observer::pluginRemoved(const zyn::ZynString&) {}

InjectedFailure::~InjectedFailure() = default;

std::atomic<Observer*> g_installedObserver{nullptr};

void setObserver(Observer* observer) { g_installedObserver.store(observer); }
Observer* unlessInspecting(Observer* installed) { return t_inspections == 0 ? installed : nullptr; }

HostInspection::HostInspection() { ++t_inspections; }
HostInspection::~HostInspection() { --t_inspections; }

void failAt(Operation operation, unsigned n) {
  g_countdown[static_cast<std::size_t>(operation)].store(n);
}

// After failAt(operation, 3) the calls see 3, 2 and 1, and the third throws. The countdown then
// rests at 0, which means disarmed. A failed exchange reloads left, so with several threads
// calling, just one of them takes the step from 1 to 0 and throws.
void checkInjectedFailure(Operation operation) {
  std::atomic<unsigned>& countdown = g_countdown[static_cast<std::size_t>(operation)];
  unsigned left = countdown.load();
  while (left != 0 && !countdown.compare_exchange_weak(left, left - 1)) {
  }
  if (left == 1) {
    throw InjectedFailure("injected failure");
  }
}

}  // namespace zynhost
