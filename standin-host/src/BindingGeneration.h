// A count, process-wide, of changes to what the host reads of tasks' parameters when it decides
// whether a domain may split: parameters made, destroyed, added to a task or bound elsewhere.
// A decision cached at one count holds while the count stays the same; only the values behind
// the bound pointers (offsets) can change without it and are read anew by each call.
#pragma once

#include <atomic>
#include <cstdint>

namespace zynhost {

extern std::atomic<std::uint64_t> g_bindingGeneration;

// Called after any such change. Relaxed: a change made while a kernel runs is a race of the
// caller's anyway, and one ordered before a call by the caller is seen by that call.
inline void bindingsChanged() { g_bindingGeneration.fetch_add(1, std::memory_order_relaxed); }

inline std::uint64_t bindingGeneration() {
  return g_bindingGeneration.load(std::memory_order_relaxed);
}

}  // namespace zynhost
