/*
 * Turns cache sizes and the core count into the sizes and thread counts that registration loops
 * over. full() and smoke() fill the private lists, and sizes() converts them for a given layout,
 * so one storage target yields fewer elements where elements are larger.
 */
#include "Sweep.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <thread>

namespace zynbench {
namespace {

// The size of the data or unified cache at level, or fallback where the machine does not say.
std::size_t cacheBytes(int level, std::size_t fallback) {
  for (const benchmark::CPUInfo::CacheInfo& cache : benchmark::CPUInfo::Get().caches) {
    if (cache.level == level && cache.type != "Instruction") {
      return static_cast<std::size_t>(cache.size);
    }
  }
  return fallback;
}

// On 6 cores {1, 4, 8, 6} is capped to {1, 4, 6, 6} and ends as {1, 4, 6}; sorting comes first
// because unique drops only adjacent repeats.
std::vector<unsigned> threadCounts(std::vector<unsigned> wanted) {
  const unsigned cores = std::max(1u, std::thread::hardware_concurrency());
  for (unsigned& threads : wanted) {
    threads = std::min(threads, cores);
  }
  std::sort(wanted.begin(), wanted.end());
  wanted.erase(std::unique(wanted.begin(), wanted.end()), wanted.end());
  return wanted;
}

// 64M reals: the largest size the speed goals name.
constexpr std::size_t kLargestStorage = std::size_t{1} << 30;

}  // namespace

Sweep Sweep::full() {
  // Without a reported third level the second counts as the last, and 1 MiB if neither is
  // reported.
  const std::size_t last = cacheBytes(3, cacheBytes(2, 1 << 20));
  Sweep sweep;
  sweep.threads = threadCounts({1, 4, 8, std::max(1u, std::thread::hardware_concurrency())});
  sweep.m_fixedElements = {1024, 1536, 4096};
  sweep.m_storageBytes = {cacheBytes(1, 32 << 10) / 2, cacheBytes(2, 256 << 10) / 2, last / 2,
                          4 * last, kLargestStorage};
  return sweep;
}

Sweep Sweep::smoke() {
  Sweep sweep;
  sweep.threads = threadCounts({1, 2});
  sweep.once = true;
  // No storage targets are set, so sizes() gives {100} for every layout.
  sweep.m_fixedElements = {100};
  return sweep;
}

std::vector<unsigned> Sweep::sizes(const Layout& layout) const {
  std::vector<unsigned> sizes;
  for (std::size_t elements : m_fixedElements) {
    sizes.push_back(static_cast<unsigned>(elements));
  }
  for (std::size_t bytes : m_storageBytes) {
    // For reals, 1 GiB at 16 bytes per element gives 67108864; the floor of 1 keeps a size from
    // becoming zero.
    sizes.push_back(static_cast<unsigned>(std::max<std::size_t>(1, bytes / layout.storage)));
  }
  std::sort(sizes.begin(), sizes.end());
  sizes.erase(std::unique(sizes.begin(), sizes.end()), sizes.end());
  return sizes;
}

}  // namespace zynbench
