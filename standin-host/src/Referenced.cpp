#include "zyn/Referenced.h"

#include <atomic>
#include <new>

#include "zynhost/Hooks.h"

namespace zyn {
namespace {

std::atomic<Referenced::DeleteHandler*> g_deleteHandler{nullptr};

}  // namespace

Referenced::DeleteHandler::~DeleteHandler() = default;

Referenced::~Referenced() = default;

Referenced::DeleteHandler* Referenced::getDeleteHandler() { return g_deleteHandler.load(); }

void Referenced::setDeleteHandler(DeleteHandler* handler) { g_deleteHandler.store(handler); }

void Referenced::deleteUsingDeleteHandler() const { getDeleteHandler()->requestDelete(this); }

void* Referenced::operator new(std::size_t size) {
  zynhost::checkInjectedFailure(zynhost::Operation::Allocate);
  return ::operator new(size);
}

void Referenced::operator delete(void* storage) { ::operator delete(storage); }

}  // namespace zyn
