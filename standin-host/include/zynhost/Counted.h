// A counted reference for host code, which the plugin's zyn::CountedRef is not: built from a
// pointer, copied and moved, each holder owning one unit of the object's count. Acquiring and
// releasing follow zyn::CountedRef, which it wraps: the new object is acquired before the old
// one is released, and the last release destroys the object, through the delete handler when
// one is in force.
#pragma once

#include "zyn/CountedRef.h"

namespace zynhost {

template <class T>
class Counted {
 public:
  Counted() = default;
  // Acquires object, which may be null.
  explicit Counted(T* object) { m_ref = object; }
  Counted(const Counted& other) { m_ref = other.get(); }
  // Acquires other's object, then releases other's unit: the count ends as it was and other
  // ends empty.
  Counted(Counted&& other) noexcept {
    m_ref = other.get();
    other.m_ref = nullptr;
  }
  Counted& operator=(const Counted& other) {
    m_ref = other.get();
    return *this;
  }
  Counted& operator=(Counted&& other) noexcept {
    if (this != &other) {
      m_ref = other.get();
      other.m_ref = nullptr;
    }
    return *this;
  }
  // Acquires object (null allowed), then releases what it held before.
  Counted& operator=(T* object) {
    m_ref = object;
    return *this;
  }
  ~Counted() = default;

  T* get() const { return m_ref.get(); }
  T* operator->() const { return m_ref.get(); }
  T& operator*() const { return *m_ref; }
  explicit operator bool() const { return m_ref.get() != nullptr; }

 private:
  zyn::CountedRef<T> m_ref;
};

}  // namespace zynhost
