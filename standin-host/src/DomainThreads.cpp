#include "zynhost/DomainThreads.h"

#include <sched.h>

#include <algorithm>
#include <charconv>
#include <stdexcept>
#include <string>
#include <thread>

namespace zynhost {

unsigned coreCount() {
  static const unsigned cores = [] {
    cpu_set_t allowed;
    if (sched_getaffinity(0, sizeof allowed, &allowed) == 0) {
      return static_cast<unsigned>(std::max(CPU_COUNT(&allowed), 1));
    }
    return std::max(std::thread::hardware_concurrency(), 1u);
  }();
  return cores;
}

std::optional<unsigned> threadRequestFrom(std::string_view text) {
  // from_chars for an unsigned type takes digits only: no sign, no space, and it fails on a
  // count that does not fit.
  const char* const end = text.data() + text.size();
  unsigned requested = 0;
  const auto [stop, error] = std::from_chars(text.data(), end, requested);
  if (error != std::errc() || stop != end || !isThreadRequest(requested)) {
    return std::nullopt;
  }
  return requested;
}

void refuseThreads(unsigned requested) {
  throw std::invalid_argument("a domain runs on at most " + std::to_string(kMaxRequestedThreads) +
                              " threads, not " + std::to_string(requested));
}

unsigned threadsFor(unsigned requested) {
  checkThreads(requested);
  return requested == 0 ? coreCount() : std::min(requested, coreCount());
}

}  // namespace zynhost
