#include "zynhost/WorkerPool.h"

#include <immintrin.h>
#include <sched.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <exception>
#include <memory>
#include <mutex>
#include <numeric>
#include <thread>
#include <vector>

#include "zynhost/DomainThreads.h"

namespace zynhost {
namespace {

constexpr std::size_t kCacheLine = 64;
// Pause instructions before a waiting thread starts yielding: a few tens of microseconds.
constexpr unsigned kPausesBeforeYield = 2048;
// Idle time after which a worker sleeps until it is handed a part.
constexpr auto kIdleBeforeSleep = std::chrono::milliseconds(5);
// Yields between two looks at the clock while idle.
constexpr unsigned kYieldsPerClockRead = 64;

using Range = zyn::IndexRangeT<unsigned>;

// One call's parts: what the workers run, and how many have yet to finish.
struct alignas(kCacheLine) Call {
  explicit Call(PartWork partWork, unsigned workerParts) : work(partWork), remaining(workerParts) {}

  void fail(std::exception_ptr error) {
    std::lock_guard lock(errorMutex);
    if (!firstError) {
      firstError = error;
    }
  }

  PartWork work;
  alignas(kCacheLine) std::atomic<unsigned> remaining;
  std::mutex errorMutex;
  std::exception_ptr firstError;
};

// A worker's own cache line: the caller writes call and part, then raises ticket.
struct alignas(kCacheLine) Slot {
  std::atomic<std::uint32_t> ticket{0};
  std::atomic<bool> sleeping{false};
  Call* call = nullptr;
  Range part;
};

// Waits until ready() holds: pauses, then yields.
template <class Ready>
void spinUntil(Ready&& ready) {
  for (unsigned i = 0; !ready(); ++i) {
    if (i < kPausesBeforeYield) {
      _mm_pause();
    } else {
      sched_yield();
    }
  }
}

class WorkerPool {
 public:
  WorkerPool() : m_slots(std::make_unique<Slot[]>(coreCount())) {}

  ~WorkerPool() {
    m_stopping.store(true);
    for (std::size_t k = 0; k < m_workers.size(); ++k) {
      wake(m_slots[k]);
    }
    for (std::thread& worker : m_workers) {
      worker.join();
    }
  }

  bool run(Range domain, unsigned parts, const PartLayout& layout, PartWork work) {
    if (m_busy.exchange(true, std::memory_order_acquire)) {
      return false;
    }
    const struct Release {
      std::atomic<bool>& busy;
      ~Release() { busy.store(false, std::memory_order_release); }
    } release{m_busy};
    startWorkers(parts - 1);
    Call call(work, parts - 1);
    for (unsigned k = 1; k < parts; ++k) {
      Slot& slot = m_slots[k - 1];
      slot.call = &call;
      slot.part =
          Range(partBegin(domain, parts, k, layout), partBegin(domain, parts, k + 1, layout));
      wake(slot);
    }
    try {
      work(Range(domain.begin(), partBegin(domain, parts, 1, layout)));
    } catch (...) {
      call.fail(std::current_exception());
    }
    spinUntil([&] { return call.remaining.load(std::memory_order_acquire) == 0; });
    if (call.firstError) {
      std::rethrow_exception(call.firstError);
    }
    return true;
  }

 private:
  static void wake(Slot& slot) {
    slot.ticket.fetch_add(1);
    if (slot.sleeping.load()) {
      slot.ticket.notify_one();
    }
  }

  void startWorkers(unsigned count) {
    while (m_workers.size() < count) {
      Slot& slot = m_slots[m_workers.size()];
      m_workers.emplace_back([this, &slot] { serve(slot); });
    }
  }

  void serve(Slot& slot) {
    std::uint32_t seen = 0;
    for (;;) {
      waitForTicket(slot, seen);
      seen = slot.ticket.load(std::memory_order_acquire);
      if (m_stopping.load()) {
        return;
      }
      Call& call = *slot.call;
      try {
        call.work(slot.part);
      } catch (...) {
        call.fail(std::current_exception());
      }
      call.remaining.fetch_sub(1, std::memory_order_release);
    }
  }

  // Polls for a new ticket, then sleeps once idle for long.
  static void waitForTicket(Slot& slot, std::uint32_t seen) {
    const auto handed = [&] { return slot.ticket.load(std::memory_order_acquire) != seen; };
    for (unsigned i = 0; i < kPausesBeforeYield; ++i) {
      if (handed()) {
        return;
      }
      _mm_pause();
    }
    const auto idleSince = std::chrono::steady_clock::now();
    for (unsigned i = 1;; ++i) {
      if (handed()) {
        return;
      }
      sched_yield();
      if (i % kYieldsPerClockRead == 0 &&
          std::chrono::steady_clock::now() - idleSince > kIdleBeforeSleep) {
        break;
      }
    }
    // The caller raises the ticket before it looks at sleeping, and the worker sets sleeping
    // before it looks at the ticket: one of them sees the other's write.
    slot.sleeping.store(true);
    while (slot.ticket.load() == seen) {
      slot.ticket.wait(seen);
    }
    slot.sleeping.store(false);
  }

  std::unique_ptr<Slot[]> m_slots;
  std::vector<std::thread> m_workers;
  std::atomic<bool> m_busy{false};
  std::atomic<bool> m_stopping{false};
};

WorkerPool& pool() {
  static WorkerPool workers;
  return workers;
}

// The smallest index at or after 0 whose element of layout begins a cache line, and the
// number of elements from one such element to the next.
struct LineGrid {
  unsigned first;
  unsigned period;
};

LineGrid lineGrid(const PartLayout& layout) {
  const std::size_t period = kCacheLine / std::gcd(kCacheLine, layout.stride);
  const auto base = reinterpret_cast<std::uintptr_t>(layout.base);
  for (std::size_t j = 0; j < period; ++j) {
    if ((base + j * layout.stride) % kCacheLine == 0) {
      return {static_cast<unsigned>(j), static_cast<unsigned>(period)};
    }
  }
  return {0, static_cast<unsigned>(period)};
}

}  // namespace

unsigned partBegin(Range domain, unsigned parts, unsigned k, const PartLayout& layout) {
  if (k == 0) {
    return domain.begin();
  }
  if (k >= parts) {
    return domain.end();
  }
  const auto nominal =
      static_cast<unsigned>(domain.begin() + std::uint64_t{domain.size()} * k / parts);
  const LineGrid grid = lineGrid(layout);
  const unsigned fromGrid = (nominal - grid.first) % grid.period;
  const unsigned aligned = nominal >= grid.first ? nominal - fromGrid : 0;
  return std::max(aligned, domain.begin());
}

bool runInParts(Range domain, unsigned parts, const PartLayout& layout, PartWork work) {
  parts = std::min(parts, coreCount());
  if (parts < 2) {
    work(domain);
    return true;
  }
  return pool().run(domain, parts, layout, work);
}

}  // namespace zynhost
