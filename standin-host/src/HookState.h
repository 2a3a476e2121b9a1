// The observer in force, for the host's own sources.
#pragma once

#include "zynhost/Hooks.h"

namespace zynhost {

// The installed observer, or null; null also on a thread inside a HostInspection.
Observer* observer();

// While one lives, the host's own reads of parameters on this thread are not reported to the
// observer, which watches what kernels fetch.
class HostInspection {
 public:
  HostInspection();
  ~HostInspection();
  HostInspection(const HostInspection&) = delete;
  HostInspection& operator=(const HostInspection&) = delete;
};

}  // namespace zynhost
