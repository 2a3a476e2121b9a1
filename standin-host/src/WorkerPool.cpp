#include "zynhost/WorkerPool.h"

#include <immintrin.h>
#include <pthread.h>
#include <sched.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <bit>
#include <chrono>
#include <cstdint>
#include <exception>
#include <memory>
#include <type_traits>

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

// What a worker is handed: the number of the call, which only grows, and its part count.
struct Handoff {
  std::uint64_t call;
  unsigned parts;

  static constexpr unsigned kPartBits = 16;
  static constexpr unsigned kMaxParts = (1u << kPartBits) - 1;
  std::uint64_t packed() const { return call << kPartBits | parts; }
  static Handoff unpacked(std::uint64_t word) {
    return {word >> kPartBits, static_cast<unsigned>(word & kMaxParts)};
  }
};

// What every part of a call shares.
struct CallTerms {
  PartWork work;
  Range domain;
  PartLayout layout;
};

// A value kept word by word in relaxed atomics: a worker that wakes late may read a later
// call's words while that call's caller writes them, and is then merely unable to take a part.
template <class T>
class RelaxedWords {
  static_assert(std::is_trivially_copyable_v<T> && sizeof(T) % sizeof(std::uint64_t) == 0);
  using Words = std::array<std::uint64_t, sizeof(T) / sizeof(std::uint64_t)>;

 public:
  void store(const T& value) {
    const auto words = std::bit_cast<Words>(value);
    for (std::size_t i = 0; i < words.size(); ++i) {
      m_words[i].store(words[i], std::memory_order_relaxed);
    }
  }
  T load() const {
    Words words;
    for (std::size_t i = 0; i < words.size(); ++i) {
      words[i] = m_words[i].load(std::memory_order_relaxed);
    }
    return std::bit_cast<T>(words);
  }

 private:
  std::array<std::atomic<std::uint64_t>, sizeof(T) / sizeof(std::uint64_t)> m_words{};
};

// A worker's own cache line, so that one transfer tells it everything: the last call it was
// handed, that call's work, and whether the worker sleeps. The caller writes the work, then
// the handoff; a worker acts on the work only once it has taken a part of the call it was
// handed, which shows that call still runs, so that the work it read is that call's.
struct alignas(kCacheLine) Slot {
  std::atomic<std::uint64_t> handoff{0};
  std::atomic<bool> sleeping{false};
  RelaxedWords<CallTerms> terms;
};
static_assert(sizeof(Slot) == kCacheLine);

// Part k's line (from 1; the caller runs part 0 itself): the last call in which a thread took
// the part, and the last in which it ended. A thread takes part k of call c by raising claimed
// from below c to c, so each part runs once per call, and a worker handed an earlier call,
// whose parts are all taken, takes nothing. The thread that ran it sets ended to c.
struct alignas(kCacheLine) Part {
  std::atomic<std::uint64_t> claimed{0};
  std::atomic<std::uint64_t> ended{0};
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

class WorkerPool;
WorkerPool& pool();

// The workers and the state of the one call they serve at a time, all allocated once: a call
// writes its work into the slots of the workers it needs and claims parts beside them. The
// caller runs part 0; any thread may run any other part nobody has taken, so a worker the
// system has not scheduled in time delays nobody; worker k starts with part k + 1, so that a
// part tends to stay on one core from call to call.
class WorkerPool {
 public:
  WorkerPool()
      : m_workerCount(coreCount() - 1),
        m_slots(std::make_unique<Slot[]>(m_workerCount)),
        m_parts(std::make_unique<Part[]>(m_workerCount)) {}

  bool run(Range domain, unsigned parts, const PartLayout& layout, PartWork work) {
    if (m_busy.exchange(true, std::memory_order_acquire)) {
      return false;
    }
    const struct Release {
      std::atomic<bool>& busy;
      ~Release() { busy.store(false, std::memory_order_release); }
    } release{m_busy};
    const CallTerms terms{work, domain, layout};
    m_failed.store(false, std::memory_order_relaxed);
    m_firstError = nullptr;
    const Handoff handoff{++m_calls, parts};
    handOut(handoff, terms);
    runPart(terms, 0, parts);
    // From the last part down: the workers handed the call last are the likeliest to be late.
    for (unsigned k = parts - 1; k > 0; --k) {
      runIfUnclaimed(terms, k, handoff);
    }
    for (unsigned k = 1; k < parts; ++k) {
      spinUntil(
          [&] { return m_parts[k - 1].ended.load(std::memory_order_acquire) == handoff.call; });
    }
    if (m_failed.load(std::memory_order_relaxed)) {
      std::rethrow_exception(std::move(m_firstError));
    }
    return true;
  }

  // In a child made by fork, which has none of the workers: forgets them and any call that was
  // under way, so that the child's first split call starts workers of its own.
  void forgetWorkers() {
    for (unsigned k = 0; k < m_workerCount; ++k) {
      m_slots[k].handoff.store(0, std::memory_order_relaxed);
      m_slots[k].sleeping.store(false, std::memory_order_relaxed);
    }
    m_started = 0;
    m_busy.store(false, std::memory_order_relaxed);
  }

 private:
  // Hands the call to the workers for parts 1 to parts - 1, starting workers as needed.
  void handOut(Handoff handoff, const CallTerms& terms) {
    unsigned handed = 0;
    for (; handed + 1 < handoff.parts; ++handed) {
      if (handed == m_started && !startWorker(handed)) {
        break;
      }
      Slot& slot = m_slots[handed];
      slot.terms.store(terms);
      slot.handoff.store(handoff.packed(), std::memory_order_release);
    }
    // Stores to the slots overlap; one read-modify-write of m_sleepOrder then orders them all
    // against any worker's setting of sleeping (see nextHandoff).
    m_sleepOrder.fetch_add(1, std::memory_order_acq_rel);
    for (unsigned k = 0; k < handed; ++k) {
      if (m_slots[k].sleeping.load(std::memory_order_relaxed)) {
        m_slots[k].handoff.notify_one();
      }
    }
  }

  // False if the system has no thread to spare: the call goes on with the workers it has.
  // Workers are detached threads started on their slot alone, with nothing allocated for them:
  // a child made by fork, which has none of these threads, neither joins them nor holds
  // storage that only they could free.
  bool startWorker(unsigned k) {
    pthread_attr_t detached;
    if (pthread_attr_init(&detached) != 0) {
      return false;
    }
    pthread_attr_setdetachstate(&detached, PTHREAD_CREATE_DETACHED);
    pthread_t thread;
    const bool started = pthread_create(&thread, &detached, &serveSlot, &m_slots[k]) == 0;
    pthread_attr_destroy(&detached);
    m_started += started ? 1 : 0;
    return started;
  }

  static void* serveSlot(void* slot) {
    WorkerPool& workers = pool();
    const auto k = static_cast<unsigned>(static_cast<Slot*>(slot) - workers.m_slots.get());
    workers.serve(workers.m_slots[k], k + 1);
    return nullptr;
  }

  void serve(Slot& slot, unsigned first) {
    std::uint64_t seen = 0;
    for (;;) {
      seen = nextHandoff(slot, seen, m_sleepOrder);
      const Handoff handoff = Handoff::unpacked(seen);
      const CallTerms terms = slot.terms.load();
      for (unsigned i = 0; i + 1 < handoff.parts; ++i) {
        runIfUnclaimed(terms, 1 + (first - 1 + i) % (handoff.parts - 1), handoff);
      }
    }
  }

  void runIfUnclaimed(const CallTerms& terms, unsigned k, Handoff handoff) {
    Part& part = m_parts[k - 1];
    std::uint64_t last = part.claimed.load(std::memory_order_relaxed);
    do {
      if (last >= handoff.call) {
        return;
      }
    } while (!part.claimed.compare_exchange_weak(last, handoff.call, std::memory_order_acquire,
                                                 std::memory_order_relaxed));
    runPart(terms, k, handoff.parts);
    part.ended.store(handoff.call, std::memory_order_release);
  }

  void runPart(const CallTerms& terms, unsigned k, unsigned parts) {
    try {
      terms.work(Range(partBegin(terms.domain, parts, k, terms.layout),
                       partBegin(terms.domain, parts, k + 1, terms.layout)));
    } catch (...) {
      if (!m_failed.exchange(true, std::memory_order_relaxed)) {
        m_firstError = std::current_exception();
      }
    }
  }

  // Polls for a handoff other than seen, then sleeps once idle for long; returns it. Before it
  // sleeps, a worker sets sleeping, then modifies sleepOrder, then looks at the handoff; the
  // caller stores handoffs, then modifies sleepOrder, then looks at sleeping. Whichever of the
  // two modifications comes second sees what the other thread wrote before its own: either the
  // worker sees the handoff or the caller sees it sleeping and wakes it.
  static std::uint64_t nextHandoff(Slot& slot, std::uint64_t seen,
                                   std::atomic<std::uint64_t>& sleepOrder) {
    const auto handed = [&] { return slot.handoff.load(std::memory_order_acquire) != seen; };
    for (unsigned i = 0; i < kPausesBeforeYield; ++i) {
      if (handed()) {
        return slot.handoff.load(std::memory_order_acquire);
      }
      _mm_pause();
    }
    const auto idleSince = std::chrono::steady_clock::now();
    for (unsigned i = 1;; ++i) {
      if (handed()) {
        return slot.handoff.load(std::memory_order_acquire);
      }
      sched_yield();
      if (i % kYieldsPerClockRead == 0 &&
          std::chrono::steady_clock::now() - idleSince > kIdleBeforeSleep) {
        break;
      }
    }
    slot.sleeping.store(true, std::memory_order_relaxed);
    sleepOrder.fetch_add(1, std::memory_order_acq_rel);
    while (slot.handoff.load(std::memory_order_acquire) == seen) {
      slot.handoff.wait(seen, std::memory_order_acquire);
    }
    slot.sleeping.store(false, std::memory_order_relaxed);
    return slot.handoff.load(std::memory_order_acquire);
  }

  const unsigned m_workerCount;
  const std::unique_ptr<Slot[]> m_slots;
  const std::unique_ptr<Part[]> m_parts;
  // Written only by the thread that holds m_busy.
  unsigned m_started = 0;
  std::uint64_t m_calls = 0;
  alignas(kCacheLine) std::atomic<bool> m_busy{false};
  alignas(kCacheLine) std::atomic<std::uint64_t> m_sleepOrder{0};
  // The first exception of the call under way, kept by the thread that set m_failed.
  alignas(kCacheLine) std::atomic<bool> m_failed{false};
  std::exception_ptr m_firstError;
};

// Never destroyed: the workers wait until the process ends, so that a call from another static
// object's destructor still finds them.
WorkerPool& pool() {
  static WorkerPool* const workers = [] {
    auto* made = new WorkerPool;
    pthread_atfork(nullptr, nullptr, [] { pool().forgetWorkers(); });
    return made;
  }();
  return *workers;
}

}  // namespace

bool runInParts(Range domain, unsigned parts, const PartLayout& layout, PartWork work) {
  parts = std::min({parts, coreCount(), Handoff::kMaxParts});
  if (parts < 2) {
    work(domain);
    return true;
  }
  return pool().run(domain, parts, layout, work);
}

}  // namespace zynhost
