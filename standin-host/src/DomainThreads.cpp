#include "zynhost/DomainThreads.h"

#include <sched.h>

#include <algorithm>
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

void refuseThreads(unsigned requested) {
  throw std::invalid_argument("a domain runs on at most " + std::to_string(kMaxRequestedThreads) +
                              " threads, not " + std::to_string(requested));
}

unsigned threadsFor(unsigned requested) {
  checkThreads(requested);
  return requested == 0 ? coreCount() : std::min(requested, coreCount());
}

}  // namespace zynhost
