// Installs an observer of the stand-in host's calls while it lives, then installs none.
#pragma once

#include "zynhost/Hooks.h"

namespace zyntest {

class InstalledObserver {
 public:
  explicit InstalledObserver(zynhost::Observer* observer) { zynhost::setObserver(observer); }
  ~InstalledObserver() { zynhost::setObserver(nullptr); }
  InstalledObserver(const InstalledObserver&) = delete;
  InstalledObserver& operator=(const InstalledObserver&) = delete;
};

}  // namespace zyntest
