// An array parameter's default path: a name, an index and the path's text ("@target").
#pragma once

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

// Built into each user of the interface, not the host: apart from allocating the shared empty
// string once, it calls nothing in the host.
inline Path::Path() : m_index(0), m_text("") {
  if (Name::s_emptyString == nullptr) {
    Name::s_emptyString = Name::allocateSharedString("");
  }
  m_name = Name::s_emptyString;
}

}  // namespace zyn
