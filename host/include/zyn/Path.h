// An array parameter's default path: a name, an index and the path's text ("@target").
#pragma once

#include <atomic>
#include <mutex>

#include "zyn/Export.h"
#include "zyn/Name.h"
#include "zyn/ZynString.h"

namespace zyn {

class ZYN_CORE_API Path {
 public:
  // The empty path: the shared empty name, index 0 and no text.
  Path();
  explicit Path(const char* text);
  ~Path();

  const char* getName() const { return m_name; }
  unsigned getIndex() const { return m_index; }
  const ZynString& getText() const { return m_text; }

 private:
  char* m_name;
  unsigned m_index;
  ZynString m_text;
};

namespace detail {

// Name::s_emptyString, allocated by the first caller. Kernels may be built on several threads at
// once: the first caller allocates it under a lock while the others wait, and once it is set
// it is read without the lock. Once set it is never changed.
inline char* sharedEmptyString() {
  std::atomic_ref<char*> shared(Name::s_emptyString);
  char* empty = shared.load(std::memory_order_acquire);
  if (empty != nullptr) {
    return empty;
  }
  static std::mutex firstSetting;
  const std::lock_guard lock(firstSetting);
  empty = shared.load(std::memory_order_acquire);
  if (empty == nullptr) {
    char* allocated = Name::allocateSharedString("");
    // Another module, with a lock of its own, may have set it meanwhile: the first one stays.
    if (shared.compare_exchange_strong(empty, allocated, std::memory_order_acq_rel)) {
      empty = allocated;
    }
  }
  return empty;
}

}  // namespace detail

// Built into each user of the interface, not the host: apart from allocating the shared empty
// string once, it calls nothing in the host.
inline Path::Path() : m_name(detail::sharedEmptyString()), m_index(0), m_text("") {}

}  // namespace zyn
