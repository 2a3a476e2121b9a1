/*
 * Interns the text of names and paths, so that equal texts share one pointer. Entries are not
 * removed, and the pointers stay good while the set lives.
 */
#include <mutex>
#include <unordered_set>

#include "HookState.h"
#include "zyn/Name.h"
#include "zyn/Path.h"

namespace zyn {

char* Name::s_emptyString = nullptr;

char* Name::allocateSharedString(const char* text) {
  zynhost::notify([&](auto& observer) { observer.sharedStringRequested(text); });
  // Node-based, so the characters of an interned string never move.
  static std::mutex mutex;
  static std::unordered_set<ZynString> strings;
  std::lock_guard lock(mutex);
  // For a text already present emplace inserts nothing and where points at the earlier entry.
  auto [where, added] = strings.emplace(text);
  if (added) {
    // Reported with the mutex held, so an observer must not intern a string from here.
    zynhost::notify([&](auto& observer) { observer.sharedStringAllocated(text); });
  }
  return const_cast<char*>(where->c_str());
}

Name::Name(const char* text) : m_string(allocateSharedString(text)) {}
Name::Name(const Name& other) = default;
Name& Name::operator=(const Name& other) = default;
Name::~Name() = default;

Path::Path(const char* text) : m_name(Name::allocateSharedString(text)), m_index(0), m_text(text) {}
Path::~Path() = default;

}  // namespace zyn
