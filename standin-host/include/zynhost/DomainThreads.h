// How many threads a domain may run on: the threads a caller asks for, checked and resolved
// against the cores of the machine.
#pragma once

#include <optional>
#include <string_view>

#include "zyn/Export.h"

namespace zynhost {

// The largest thread count a caller may ask for; larger requests are refused, not capped.
inline constexpr unsigned kMaxRequestedThreads = 1024;

// True if a caller may ask for requested threads: 0 (all cores) to kMaxRequestedThreads.
constexpr bool isThreadRequest(long long requested) {
  return requested >= 0 && requested <= kMaxRequestedThreads;
}

// The thread request that text spells in decimal digits (leading zeros allowed), or nothing
// for any other text and for a count that isThreadRequest refuses.
ZYN_CORE_API std::optional<unsigned> threadRequestFrom(std::string_view text);

// Throws std::invalid_argument, naming the limit, for requested > kMaxRequestedThreads.
[[noreturn]] ZYN_CORE_API void refuseThreads(unsigned requested);
inline void checkThreads(unsigned requested) {
  if (!isThreadRequest(requested)) {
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
