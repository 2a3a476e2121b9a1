// What the benchmarks sweep: element counts per layout, read from this machine's caches, and
// the thread counts to run with.
#pragma once

#include <vector>

#include "Layouts.h"

namespace zynbench {

struct Sweep {
  // The full sweep: 1K, 1.5K and 4K elements, storage filling half of the first-level data
  // cache, half of the second and of the last level, four times the last level and 1 GiB;
  // 1 thread, 4, 8 and all (capped at the cores there are).
  static Sweep full();
  // One small size and up to two threads, for a run that only shows every benchmark works.
  static Sweep smoke();

  // Element counts for layout, ascending, without repeats.
  std::vector<unsigned> sizes(const Layout& layout) const;

  std::vector<unsigned> threads;
  bool once = false;

 private:
  std::vector<std::size_t> m_fixedElements;
  std::vector<std::size_t> m_storageBytes;
};

}  // namespace zynbench
