// Installs a delete handler for counted objects while it lives, then restores the one before it.
#pragma once

#include "zyn/Referenced.h"

namespace zyntest {

class InstalledDeleteHandler {
 public:
  explicit InstalledDeleteHandler(zyn::Referenced::DeleteHandler* handler)
      : m_previous(zyn::Referenced::getDeleteHandler()) {
    zyn::Referenced::setDeleteHandler(handler);
  }
  ~InstalledDeleteHandler() { zyn::Referenced::setDeleteHandler(m_previous); }
  InstalledDeleteHandler(const InstalledDeleteHandler&) = delete;
  InstalledDeleteHandler& operator=(const InstalledDeleteHandler&) = delete;

 private:
  zyn::Referenced::DeleteHandler* m_previous;
};

}  // namespace zyntest
