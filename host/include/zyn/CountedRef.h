// A counted reference to an object derived from Referenced. While it holds an object it owns
// one unit of that object's count. Assignment acquires the new object before it releases the
// old one; the release that finds the count at 1 destroys the object, through the delete
// handler when one is in force, else through its virtual destructor.
#pragma once

#include <apr_atomic.h>

#include "zyn/Referenced.h"

namespace zyn {

template <class T>
class CountedRef {
 public:
  CountedRef() = default;
  CountedRef(const CountedRef&) = delete;
  CountedRef& operator=(const CountedRef&) = delete;
  ~CountedRef() {
    if (m_object != nullptr) {
      release(m_object);
    }
    m_object = nullptr;
  }

  CountedRef& operator=(T* object) {
    T* previous = m_object;
    if (object == previous) {
      return *this;
    }
    m_object = object;
    if (object != nullptr) {
      apr_atomic_inc32(object->referenceCount());
    }
    if (previous != nullptr) {
      release(previous);
    }
    return *this;
  }

  T* get() const { return m_object; }
  T* operator->() const { return m_object; }
  T& operator*() const { return *m_object; }

 private:
  static void release(const Referenced* object) {
    if (apr_atomic_add32(object->referenceCount(), static_cast<apr_uint32_t>(-1)) != 1) {
      return;
    }
    if (Referenced::getDeleteHandler() != nullptr) {
      object->deleteUsingDeleteHandler();
    } else {
      delete object;
    }
  }

  T* m_object = nullptr;
};

}  // namespace zyn
