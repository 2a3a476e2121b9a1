// A handle to an interned string. Equal texts share one copy that lives as long as the host.
#pragma once

#include "zyn/Export.h"

namespace zyn {

class ZYN_CORE_API Name {
 public:
  explicit Name(const char* text);
  Name(const Name& other);
  Name& operator=(const Name& other);
  ~Name();

  const char* c_str() const { return m_string; }

  // The shared empty string; null until first needed.
  static char* s_emptyString;
  // Returns the shared copy of text, allocating it on first use.
  static char* allocateSharedString(const char* text);

 private:
  const char* m_string;
};

}  // namespace zyn
