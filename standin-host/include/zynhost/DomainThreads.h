// How many threads a domain may run on: the threads a caller asks for, checked and resolved
// against the cores of the machine.
#pragma once

#include "zyn/Export.h"

namespace zynhost {

// The largest thread count a caller may ask for; larger requests are refused, not capped.
inline constexpr unsigned kMaxRequestedThreads = 1024;

// Throws std::invalid_argument, naming the limit, for requested > kMaxRequestedThreads.
[[noreturn]] ZYN_CORE_API void refuseThreads(unsigned requested);
inline void checkThreads(unsigned requested) {
  if (requested > kMaxRequestedThreads) {
    refuseThreads(requested);
  }
}

// The cores this process may run on, at least 1.
ZYN_CORE_API unsigned coreCount();

// The threads a domain runs on when requested are asked for: all cores for 0, otherwise
// requested capped at the cores, since more threads than cores only wait for each other.
// Refuses requested > kMaxRequestedThreads as checkThreads does.
ZYN_CORE_API unsigned threadsFor(unsigned requested);

}  // namespace zynhost
