// Keeps the shared empty string (Name::s_emptyString) while it lives and puts it back
// afterwards, for tests that clear it.
#pragma once

#include "zyn/Name.h"

namespace zyntest {

class KeptEmptyString {
 public:
  KeptEmptyString() : m_kept(zyn::Name::s_emptyString) {}
  ~KeptEmptyString() { zyn::Name::s_emptyString = m_kept; }
  KeptEmptyString(const KeptEmptyString&) = delete;
  KeptEmptyString& operator=(const KeptEmptyString&) = delete;

 private:
  char* m_kept;
};

}  // namespace zyntest
