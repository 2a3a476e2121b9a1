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

#include "CheapClock.h"
#include "HookState.h"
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
// Sleeping workers that a worker wakes when it is handed a call: the wake-ups spread as a
// tree, the caller making the first, so that no thread spends long in system calls.
constexpr unsigned kWakesPerWorker = 2;
// A caller wakes sleeping workers for the rest of a call when that rest, run alone, would last
// this many times what a wake-up costs it.
constexpr unsigned kWakePayback = 8;
// Calls in a stream, each within kIdleBeforeSleep of the one before, after which a caller wakes
// the sleepers even for a short call.
constexpr unsigned kCallsBeforeStreamWake = 8;

using Range = zyn::IndexRangeT<unsigned>;

// What a worker is handed: the number of the call, which only grows, and its part count.
struct Handoff {
  std::uint64_t call;
  unsigned parts;

  static constexpr unsigned kPartBits = 16;
  static_assert(kMaxParts < (1u << kPartBits));
  std::uint64_t packed() const { return call << kPartBits | parts; }
  static Handoff unpacked(std::uint64_t word) {
    return {word >> kPartBits, static_cast<unsigned>(word & ((1u << kPartBits) - 1))};
  }
};

// What every part of a call shares.
struct CallTerms {
  PartWork work;
  Range domain;
  PartLayout layout;
  std::uint64_t threads;  // that run the call, the caller included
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
  // Raised to wake the worker when it sleeps: a word the system waits on directly, so that a
  // wake-up reaches this worker alone.
  std::atomic<std::uint32_t> wakes{0};
  RelaxedWords<CallTerms> terms;

  void wake() {
    wakes.fetch_add(1, std::memory_order_release);
    wakes.notify_one();
  }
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

// Which sleeping workers of a call are still to be woken, in one word: the call's number (its
// low bits), the next entry of the call's list of sleepers to wake, and the list's length. A
// waker takes an entry by raising next; one that reads a later call's number takes nothing.
// A stale entry can only wake a worker for nothing or leave one asleep for a call, which its
// other threads then run: parts are never waited for before a thread has taken them.
struct WakeCursor {
  std::uint32_t call;
  unsigned next, count;

  static constexpr unsigned kCountBits = 16;
  std::uint64_t packed() const {
    return std::uint64_t{call} << 32 | std::uint64_t{next} << kCountBits | count;
  }
  static WakeCursor unpacked(std::uint64_t word) {
    constexpr std::uint64_t kMask = (1u << kCountBits) - 1;
    return {static_cast<std::uint32_t>(word >> 32),
            static_cast<unsigned>(word >> kCountBits & kMask), static_cast<unsigned>(word & kMask)};
  }
  static constexpr std::uint64_t kOneTaken = std::uint64_t{1} << kCountBits;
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

// The first part of thread t's own run of parts, when threads share parts: contiguous runs of
// about equal length, the caller's (t = 0) first.
unsigned firstOwnPart(unsigned parts, unsigned threads, unsigned t) {
  return static_cast<unsigned>(std::uint64_t{parts} * t / threads);
}

class WorkerPool;
WorkerPool& pool();

// The workers and the state of the one call they serve at a time, all allocated once: a call
// writes its work into the slots of the workers it needs and claims parts beside them. Each
// thread of a call runs its own run of parts first (so that a part tends to stay on one core
// from call to call), then takes, from the last part down, any part nobody has taken; the
// caller runs part 0. A worker the system has not scheduled in time, or that still sleeps,
// delays nobody: the others take its parts.
class WorkerPool {
 public:
  WorkerPool()
      : m_workerCount(std::min(coreCount(), kMaxParts) - 1),
        m_slots(std::make_unique<Slot[]>(m_workerCount)),
        m_parts(std::make_unique<Part[]>(kMaxParts - 1)),
        m_toWake(std::make_unique<std::atomic<unsigned>[]>(m_workerCount)) {}

  unsigned ready(unsigned wanted) {
    const unsigned workers = std::min(wanted, m_workerCount + 1) - 1;
    unsigned started = m_started.load(std::memory_order_acquire);
    if (started < workers && !m_startRefused.load(std::memory_order_relaxed)) {
      started = startWorkers(workers);
    }
    return std::min(started, workers) + 1;
  }

  bool run(Range domain, unsigned parts, unsigned threads, const PartLayout& layout,
           PartWork work) {
    if (m_busy.exchange(true, std::memory_order_acquire)) {
      return false;
    }
    const struct Release {
      std::atomic<bool>& busy;
      ~Release() { busy.store(false, std::memory_order_release); }
    } release{m_busy};
    const CallTerms terms{work, domain, layout, threads};
    m_failed.store(false, std::memory_order_relaxed);
    m_firstError = nullptr;
    const Handoff handoff{++m_calls, parts};
    const unsigned sleepers = handOut(handoff, terms, threads - 1);
    // Calls come as a stream while each comes so soon after the one before that workers kept
    // awake for it would still be awake.
    const bool recent =
        m_lastEnd != 0 &&
        secondsSince(m_lastEnd) < std::chrono::duration<double>(kIdleBeforeSleep).count();
    m_callsInStream = recent ? m_callsInStream + 1 : 0;
    // Waking a worker costs the caller a system call (tens of microseconds on a virtual
    // machine) before the worker can start: a domain cut into more parts than threads (one far
    // beyond the caches) outlasts that many times over, so its sleepers are woken at once; a
    // shorter one only once the caller's own first part shows that the rest of the call would
    // outlast it.
    bool woken = false;
    const auto wake = [&] {
      wakeFirst(handoff, sleepers);
      woken = true;
    };
    if (sleepers != 0 && parts > threads) {
      wake();
    }
    const std::uint64_t partStart = clockTicks();
    runPart(terms, 0, parts);
    if (sleepers != 0 && !woken &&
        (clockTicks() - partStart) * (parts - 1) > kWakePayback * m_wakeTicks) {
      wake();
    }
    runParts(terms, handoff, 0);
    for (unsigned k = 1; k < parts; ++k) {
      spinUntil(
          [&] { return m_parts[k - 1].ended.load(std::memory_order_acquire) == handoff.call; });
    }
    // In a stream of calls too short to wake a worker for, the sleepers are woken once the
    // stream has lasted a few calls, after this call's parts, so that the calls that follow
    // find them awake; a caller that calls now and then never pays for it.
    if (sleepers != 0 && !woken && m_callsInStream >= kCallsBeforeStreamWake) {
      wake();
    }
    m_lastEnd = clockTicks();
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
    m_started.store(0, std::memory_order_relaxed);
    m_startRefused.store(false, std::memory_order_relaxed);
    m_starting.store(false, std::memory_order_relaxed);
    m_wakeCursor.store(0, std::memory_order_relaxed);
    m_busy.store(false, std::memory_order_relaxed);
  }

 private:
  // Starts workers until workers run or one fails to start; returns how many run. One thread
  // starts workers at a time.
  unsigned startWorkers(unsigned workers) {
    spinUntil([&] { return !m_starting.exchange(true, std::memory_order_acquire); });
    unsigned started = m_started.load(std::memory_order_relaxed);
    while (started < workers && !m_startRefused.load(std::memory_order_relaxed)) {
      if (startWorker(started)) {
        m_started.store(++started, std::memory_order_release);
      } else {
        m_startRefused.store(true, std::memory_order_relaxed);
      }
    }
    m_starting.store(false, std::memory_order_release);
    return started;
  }

  // False if the system has no thread to spare. Workers are detached threads started on their
  // slot alone, with nothing allocated for them: a child made by fork, which has none of these
  // threads, neither joins them nor holds storage that only they could free.
  bool startWorker(unsigned k) {
    try {
      checkInjectedFailure(Operation::StartWorker);
    } catch (...) {
      return false;
    }
    pthread_attr_t detached;
    if (pthread_attr_init(&detached) != 0) {
      return false;
    }
    pthread_attr_setdetachstate(&detached, PTHREAD_CREATE_DETACHED);
    pthread_t thread;
    const bool started = pthread_create(&thread, &detached, &serveSlot, &m_slots[k]) == 0;
    pthread_attr_destroy(&detached);
    return started;
  }

  // Hands the call to workers 0 to workers - 1; returns how many of them sleep, listed in
  // m_toWake.
  unsigned handOut(Handoff handoff, const CallTerms& terms, unsigned workers) {
    for (unsigned k = 0; k < workers; ++k) {
      Slot& slot = m_slots[k];
      slot.terms.store(terms);
      slot.handoff.store(handoff.packed(), std::memory_order_release);
    }
    // Stores to the slots overlap; one read-modify-write of m_sleepOrder then orders them all
    // against any worker's setting of sleeping (see nextHandoff).
    m_sleepOrder.fetch_add(1, std::memory_order_acq_rel);
    unsigned sleepers = 0;
    for (unsigned k = 0; k < workers; ++k) {
      if (m_slots[k].sleeping.load(std::memory_order_relaxed)) {
        m_toWake[sleepers++].store(k, std::memory_order_relaxed);
      }
    }
    return sleepers;
  }

  // Wakes the first of the call's sleepers, which wake the others, and keeps what it cost.
  void wakeFirst(Handoff handoff, unsigned sleepers) {
    const auto call = static_cast<std::uint32_t>(handoff.call);
    const std::uint64_t start = clockTicks();
    m_wakeCursor.store(WakeCursor{call, 0, sleepers}.packed(), std::memory_order_release);
    wakeSleepers(call, 1);
    m_wakeTicks = (3 * m_wakeTicks + (clockTicks() - start)) / 4;
  }

  // Wakes up to n of the sleeping workers of call that nobody has woken yet.
  void wakeSleepers(std::uint32_t call, unsigned n) {
    for (; n > 0; --n) {
      std::uint64_t word = m_wakeCursor.load(std::memory_order_relaxed);
      WakeCursor cursor;
      do {
        cursor = WakeCursor::unpacked(word);
        if (cursor.call != call || cursor.next >= cursor.count) {
          return;
        }
      } while (!m_wakeCursor.compare_exchange_weak(word, word + WakeCursor::kOneTaken,
                                                   std::memory_order_acquire,
                                                   std::memory_order_relaxed));
      m_slots[m_toWake[cursor.next].load(std::memory_order_relaxed)].wake();
    }
  }

  static void* serveSlot(void* slot) {
    WorkerPool& workers = pool();
    const auto k = static_cast<unsigned>(static_cast<Slot*>(slot) - workers.m_slots.get());
    workers.serve(workers.m_slots[k], k + 1);
    return nullptr;
  }

  // Serves the slot of the call's thread t (the caller is thread 0).
  void serve(Slot& slot, unsigned t) {
    std::uint64_t seen = 0;
    for (;;) {
      seen = nextHandoff(slot, seen, m_sleepOrder);
      const Handoff handoff = Handoff::unpacked(seen);
      wakeSleepers(static_cast<std::uint32_t>(handoff.call), kWakesPerWorker);
      runParts(slot.terms.load(), handoff, t);
    }
  }

  // Runs thread t's own run of parts, then any part of the call nobody has taken.
  void runParts(const CallTerms& terms, Handoff handoff, unsigned t) {
    // A late worker may read a later call's thread count; it then takes nothing anyway.
    const auto threads = static_cast<unsigned>(
        std::clamp<std::uint64_t>(terms.threads, 1, std::max(handoff.parts, 1u)));
    const unsigned ownEnd = firstOwnPart(handoff.parts, threads, std::min(t + 1, threads));
    for (unsigned k = std::max(firstOwnPart(handoff.parts, threads, t), 1u); k < ownEnd; ++k) {
      runIfUnclaimed(terms, k, handoff);
    }
    for (unsigned k = handoff.parts - 1; k > 0; --k) {
      runIfUnclaimed(terms, k, handoff);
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
  // worker sees the handoff or the caller sees it sleeping and has it woken.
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
    for (;;) {
      // A wake that comes after this read changes wakes, so that the wait ends at once.
      const std::uint32_t wakes = slot.wakes.load(std::memory_order_acquire);
      if (slot.handoff.load(std::memory_order_acquire) != seen) {
        break;
      }
      slot.wakes.wait(wakes, std::memory_order_acquire);
    }
    slot.sleeping.store(false, std::memory_order_relaxed);
    return slot.handoff.load(std::memory_order_acquire);
  }

  const unsigned m_workerCount;
  const std::unique_ptr<Slot[]> m_slots;
  const std::unique_ptr<Part[]> m_parts;
  // The sleeping workers of the call under way, as slot numbers (see WakeCursor).
  const std::unique_ptr<std::atomic<unsigned>[]> m_toWake;
  // Written only by the thread that holds m_busy: the calls so far, and what waking a worker
  // has cost the caller of late, in clock ticks.
  std::uint64_t m_calls = 0;
  std::uint64_t m_wakeTicks = 0;
  std::uint64_t m_lastEnd = 0;   // when the last call ended, in clock ticks
  unsigned m_callsInStream = 0;  // calls since the stream began
  // Workers started so far, each serving the slot of its number; written by the thread that
  // holds m_starting.
  alignas(kCacheLine) std::atomic<unsigned> m_started{0};
  std::atomic<bool> m_startRefused{false};
  std::atomic<bool> m_starting{false};
  alignas(kCacheLine) std::atomic<bool> m_busy{false};
  alignas(kCacheLine) std::atomic<std::uint64_t> m_sleepOrder{0};
  alignas(kCacheLine) std::atomic<std::uint64_t> m_wakeCursor{0};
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

unsigned threadsReady(unsigned wanted) {
  return wanted < 2 ? 1 : pool().ready(std::min(wanted, coreCount()));
}

bool runInParts(Range domain, unsigned parts, unsigned threads, const PartLayout& layout,
                PartWork work) {
  parts = std::min(parts, kMaxParts);
  threads = parts < 2 ? 1 : threadsReady(std::min(threads, parts));
  if (threads < 2) {
    work(domain);
    return true;
  }
  return pool().run(domain, parts, threads, layout, work);
}

}  // namespace zynhost
