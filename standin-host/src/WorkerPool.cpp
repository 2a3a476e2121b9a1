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
#include <system_error>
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

// One call's parts, shared by the caller and the workers it hands a ticket. The caller runs
// part 0; any of them may run any other part that nobody has claimed yet, so a worker that the
// system has not scheduled in time delays nobody; each starts with a part of its own, so that
// a part tends to stay on one core from call to call. Counted: the last of the caller and its
// workers to let go deletes it.
class Call {
 public:
  // Held by its caller until it lets go.
  Call(PartWork work, Range domain, unsigned parts, const PartLayout& layout)
      : m_work(work),
        m_domain(domain),
        m_parts(parts),
        m_layout(layout),
        m_claimed(std::make_unique<std::atomic<bool>[]>(parts)),
        m_unfinished(parts),
        m_holders(1) {}

  // The caller's turn: part 0, which no worker takes, then every part nobody has claimed.
  void runAsCaller() {
    for (unsigned k = 0; k < m_parts; ++k) {
      runIfUnclaimed(k);
    }
  }

  // A worker's turn: part first, then every other part from 1 on that nobody has claimed.
  void runAsWorker(unsigned first) {
    for (unsigned i = 0; i + 1 < m_parts; ++i) {
      runIfUnclaimed(1 + (first - 1 + i) % (m_parts - 1));
    }
  }

  bool finished() const { return m_unfinished.load(std::memory_order_acquire) == 0; }
  // The first exception a part threw, once finished.
  std::exception_ptr firstError() const { return m_firstError; }

  void hold() { m_holders.fetch_add(1, std::memory_order_relaxed); }
  void letGo() {
    if (m_holders.fetch_sub(1, std::memory_order_acq_rel) == 1) {
      delete this;
    }
  }

 private:
  void runIfUnclaimed(unsigned k) {
    if (m_claimed[k].load(std::memory_order_relaxed) ||
        m_claimed[k].exchange(true, std::memory_order_acquire)) {
      return;
    }
    try {
      m_work(Range(partBegin(m_domain, m_parts, k, m_layout),
                   partBegin(m_domain, m_parts, k + 1, m_layout)));
    } catch (...) {
      std::lock_guard lock(m_errorMutex);
      if (!m_firstError) {
        m_firstError = std::current_exception();
      }
    }
    m_unfinished.fetch_sub(1, std::memory_order_release);
  }

  PartWork m_work;
  Range m_domain;
  unsigned m_parts;
  PartLayout m_layout;
  std::unique_ptr<std::atomic<bool>[]> m_claimed;
  alignas(kCacheLine) std::atomic<unsigned> m_unfinished;
  alignas(kCacheLine) std::atomic<unsigned> m_holders;
  std::mutex m_errorMutex;
  std::exception_ptr m_firstError;
};

// A worker's own cache line. While engaged is false the caller may write call and firstPart,
// then raises ticket; the worker clears engaged once it has let go of the call.
struct alignas(kCacheLine) Slot {
  std::atomic<std::uint32_t> ticket{0};
  std::atomic<bool> sleeping{false};
  std::atomic<bool> engaged{false};
  Call* call = nullptr;
  unsigned firstPart = 0;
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
  WorkerPool() : m_workerCount(coreCount() - 1), m_slots(std::make_unique<Slot[]>(m_workerCount)) {}

  bool run(Range domain, unsigned parts, const PartLayout& layout, PartWork work) {
    if (m_busy.exchange(true, std::memory_order_acquire)) {
      return false;
    }
    const struct Release {
      std::atomic<bool>& busy;
      ~Release() { busy.store(false, std::memory_order_release); }
    } release{m_busy};
    auto* call = new Call(work, domain, parts, layout);
    handOut(*call, parts - 1);
    call->runAsCaller();
    spinUntil([&] { return call->finished(); });
    const std::exception_ptr error = call->firstError();
    call->letGo();
    if (error) {
      std::rethrow_exception(error);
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

  // Hands call to up to count workers that are free, starting workers as needed.
  void handOut(Call& call, unsigned count) {
    unsigned handed = 0;
    for (unsigned k = 0; k < m_workerCount && handed < count; ++k) {
      if (k == m_workers.size() && !startWorker(m_slots[k])) {
        return;
      }
      Slot& slot = m_slots[k];
      if (slot.engaged.load(std::memory_order_acquire)) {
        continue;
      }
      call.hold();
      slot.engaged.store(true, std::memory_order_relaxed);
      slot.call = &call;
      slot.firstPart = ++handed;
      wake(slot);
    }
  }

  // False if the system has no thread to spare: the call goes on with the workers it has.
  bool startWorker(Slot& slot) {
    try {
      m_workers.emplace_back([this, &slot] { serve(slot); });
      return true;
    } catch (const std::system_error&) {
      return false;
    }
  }

  void serve(Slot& slot) {
    std::uint32_t seen = 0;
    for (;;) {
      waitForTicket(slot, seen);
      seen = slot.ticket.load(std::memory_order_acquire);
      slot.call->runAsWorker(slot.firstPart);
      slot.call->letGo();
      slot.engaged.store(false, std::memory_order_release);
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

  unsigned m_workerCount;
  std::unique_ptr<Slot[]> m_slots;
  std::vector<std::thread> m_workers;
  std::atomic<bool> m_busy{false};
};

// Never destroyed: the workers wait until the process ends, so that a call from another static
// object's destructor still finds them, and a child process made by fork, which has none of
// them, runs every part on its calling thread.
WorkerPool& pool() {
  static WorkerPool* const workers = new WorkerPool;
  return *workers;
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
