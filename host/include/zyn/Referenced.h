// Base of every reference-counted host object. The count starts at 0 and changes only through
// APR's atomic operations; whoever releases the last count destroys the object, through the
// delete handler when one is installed.
#pragma once

#include <apr_atomic.h>

#include <cstddef>

#include "zyn/Export.h"

namespace zyn {

class ZYN_CORE_API Referenced {
 public:
  // Takes over destroying objects whose last count is released.
  class ZYN_CORE_API DeleteHandler {
   public:
    virtual ~DeleteHandler();
    virtual void requestDelete(const Referenced* object) = 0;
  };

  Referenced() = default;
  Referenced(const Referenced&) = delete;
  Referenced& operator=(const Referenced&) = delete;
  // May throw: when destroying an object releases others and a delete handler fails, the
  // remaining parts are still destroyed and the failure passes to whoever destroyed the object.
  // Every derived destructor that states no exception specification inherits this one.
  virtual ~Referenced() noexcept(false);

  // The count, for the atomic operations of counted references.
  volatile apr_uint32_t* referenceCount() const { return &m_referenceCount; }

  // The handler in force, or null.
  static DeleteHandler* getDeleteHandler();
  static void setDeleteHandler(DeleteHandler* handler);
  // Hands this object to the handler in force, which destroys it.
  void deleteUsingDeleteHandler() const;

  // Host objects are allocated by the host library, so that they are returned to it.
  static void* operator new(std::size_t size);
  static void operator delete(void* storage);

 private:
  mutable volatile apr_uint32_t m_referenceCount = 0;
};

}  // namespace zyn
