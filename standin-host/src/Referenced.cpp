/*
 * Reports the allocation, destruction and release of Referenced objects to the observer, and
 * passes requests for deletion to one process-wide handler.
 */
#include "zyn/Referenced.h"

#include <atomic>
#include <new>

#include "HookState.h"

namespace zyn {
namespace {

std::atomic<Referenced::DeleteHandler*> g_deleteHandler{nullptr};

}  // namespace

Referenced::DeleteHandler::~DeleteHandler() = default;

Referenced::~Referenced() noexcept(false) {
  zynhost::notify([&](auto& observer) { observer.referencedDestroyed(this); });
}

Referenced::DeleteHandler* Referenced::getDeleteHandler() { return g_deleteHandler.load(); }

void Referenced::setDeleteHandler(DeleteHandler* handler) { g_deleteHandler.store(handler); }

// A handler must have been set before this is called, as the pointer starts out null.
void Referenced::deleteUsingDeleteHandler() const { getDeleteHandler()->requestDelete(this); }

void* Referenced::operator new(std::size_t size) {
  // Checked before the allocation, so an injected failure leaves no storage to free.
  zynhost::checkInjectedFailure(zynhost::Operation::Allocate);
  void* storage = ::operator new(size);
  zynhost::notify([&](auto& observer) { observer.storageAllocated(storage); });
  return storage;
}

void Referenced::operator delete(void* storage) {
  // Reported before the release, while the address cannot yet have been handed out again.
  zynhost::notify([&](auto& observer) { observer.storageReturned(storage); });
  ::operator delete(storage);
}

}  // namespace zyn
