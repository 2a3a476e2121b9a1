// Time per call from batches: a batch runs a call over and over until it has lasted long enough
// for two clock reads to be noise, and its time is divided by its calls.
#pragma once

#include <chrono>

namespace zynbench {

// Seconds per call of call, from one batch of at least minimumCalls calls lasting at least
// minimumTime.
template <class Call>
double secondsPerCall(Call&& call, std::chrono::duration<double> minimumTime,
                      unsigned minimumCalls) {
  using Clock = std::chrono::steady_clock;
  const Clock::time_point start = Clock::now();
  unsigned calls = 0;
  Clock::duration elapsed{};
  // The clock is read once per doubling of the calls run so far, so that it costs nothing.
  for (unsigned next = 1;; next *= 2) {
    for (; calls < next; ++calls) {
      call();
    }
    elapsed = Clock::now() - start;
    if (calls >= minimumCalls && elapsed >= minimumTime) {
      break;
    }
  }
  return std::chrono::duration<double>(elapsed).count() / calls;
}

}  // namespace zynbench
