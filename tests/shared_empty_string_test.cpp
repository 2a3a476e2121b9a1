// Kernels built on several threads at once while the shared empty string is not yet set: one
// thread allocates it and every empty path of every kernel takes that one string.
#include <atomic>
#include <chrono>
#include <latch>
#include <string_view>
#include <thread>
#include <vector>

#include "InstalledObserver.h"
#include "KeptEmptyString.h"
#include "PluginTest.h"
#include "zyn/CountedRef.h"
#include "zyn/Name.h"
#include "zyn/Parameter.h"

namespace zyntest {
namespace {

// Counts the requests for the empty string and holds each one up, so that threads which find
// the string unset at about the same time all reach the host.
class SlowEmptyStringRequests : public zynhost::Observer {
 public:
  void sharedStringRequested(const char* text) override {
    if (std::string_view(text).empty()) {
      ++requests;
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
  }

  std::atomic<unsigned> requests{0};
};

class SharedEmptyString : public PluginTest {
 private:
  KeptEmptyString m_kept;
};

TEST_F(SharedEmptyString, IsAllocatedOnceWhenKernelsAreBuiltOnSeveralThreadsAtOnce) {
  const std::vector<zyn::AbstractTaskPluginImplementation*>& makers =
      axpyPlugin().getImplementations();
  constexpr unsigned kThreads = 16;
  std::vector<zyn::CountedRef<zyn::Task>> kernels(kThreads);
  zyn::Name::s_emptyString = nullptr;
  {
    SlowEmptyStringRequests observer;
    InstalledObserver installed(&observer);
    std::latch start(kThreads);
    std::vector<std::thread> threads;
    for (unsigned i = 0; i < kThreads; ++i) {
      threads.emplace_back([&, i] {
        start.arrive_and_wait();
        kernels[i] = makers[i % makers.size()]->createTask(nullptr);
      });
    }
    for (std::thread& thread : threads) {
      thread.join();
    }
    EXPECT_EQ(observer.requests.load(), 1u);
  }
  ASSERT_NE(zyn::Name::s_emptyString, nullptr);
  unsigned emptyPaths = 0;
  for (const zyn::CountedRef<zyn::Task>& kernel : kernels) {
    for (const zyn::Parameter* parameter : kernel->getParameters()) {
      const auto* array = dynamic_cast<const zyn::ArrayParameter*>(parameter);
      if (array != nullptr && array->getPath().getText().empty()) {
        EXPECT_EQ(array->getPath().getName(), zyn::Name::s_emptyString);
        ++emptyPaths;
      }
    }
  }
  EXPECT_GT(emptyPaths, kThreads);
}

}  // namespace
}  // namespace zyntest
