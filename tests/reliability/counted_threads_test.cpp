// Counted references to one shared object taken and dropped by many threads at once; the tsan
// build runs this under ThreadSanitizer. The object lives while any reference holds it and is
// deleted exactly once, by whichever thread drops the last reference, through the delete handler
// when one is installed.
#include <atomic>
#include <latch>
#include <thread>
#include <vector>

#include "gtest/gtest.h"
#include "zyn/CountedRef.h"
#include "zyn/Referenced.h"
#include "zynhost/Module.h"

namespace zyntest {
namespace {

constexpr int kThreads = 8;
constexpr int kRounds = 20000;

class Shared : public zyn::Referenced {
 public:
  explicit Shared(std::atomic<int>& deletions) : m_deletions(deletions) {}
  ~Shared() override { m_deletions.fetch_add(1); }

 private:
  std::atomic<int>& m_deletions;
};

class CountingDeleteHandler : public zyn::Referenced::DeleteHandler {
 public:
  void requestDelete(const zyn::Referenced* object) override {
    requests.fetch_add(1);
    delete object;
  }
  std::atomic<int> requests{0};
};

// Each thread releases the shared object through two references in a row. GCC cannot see that
// the count stays above 1 between them and takes the second release for a use after free.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wuse-after-free"
TEST(ConcurrentCounts, ThreadsSharingOneObjectDeleteItExactlyOnceAtTheEnd) {
  zynhost::initializeHost();
  for (const bool withHandler : {false, true}) {
    SCOPED_TRACE(withHandler ? "delete handler installed" : "no delete handler");
    CountingDeleteHandler handler;
    zyn::Referenced::setDeleteHandler(withHandler ? &handler : nullptr);
    std::atomic<int> deletions{0};
    std::atomic<int> aliveDuringRun{0};
    std::latch holding(kThreads + 1);
    std::latch released(1);
    std::vector<std::thread> threads;
    {
      zyn::CountedRef<Shared> creator;
      creator = new Shared(deletions);
      Shared* const shared = creator.get();
      for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&, shared] {
          zyn::CountedRef<Shared> held;
          held = shared;
          holding.count_down();
          released.wait();
          for (int round = 0; round < kRounds; ++round) {
            zyn::CountedRef<Shared> first;
            zyn::CountedRef<Shared> second;
            first = shared;
            second = first.get();
            first = nullptr;
          }
          aliveDuringRun.fetch_add(deletions.load() == 0 ? 1 : 0);
        });
      }
      holding.arrive_and_wait();
    }
    // Only the threads hold the object now; the last of them to finish deletes it.
    released.count_down();
    for (std::thread& thread : threads) {
      thread.join();
    }
    zyn::Referenced::setDeleteHandler(nullptr);
    EXPECT_EQ(aliveDuringRun.load(), kThreads);
    EXPECT_EQ(deletions.load(), 1);
    EXPECT_EQ(handler.requests.load(), withHandler ? 1 : 0);
  }
}
#pragma GCC diagnostic pop

}  // namespace
}  // namespace zyntest
