// The stand-in host's one holder of kernels, zynhost::HostedKernel, and the counted reference
// for host code that it is built on, zynhost::Counted: counts while held, copied and moved, and
// the release of a task that is no CPU kernel; and the compute time that a CPU kernel reports.
#include <chrono>
#include <stdexcept>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "PluginTest.h"
#include "zyn/CpuKernel.h"
#include "zyn/Task.h"
#include "zynhost/Counted.h"
#include "zynhost/DomainPlan.h"
#include "zynhost/HostedKernel.h"

namespace zyntest {
namespace {

unsigned countOf(const zyn::Referenced& object) { return *object.referenceCount(); }

// A counted object that logs its destruction.
class Probe : public zyn::Referenced {
 public:
  Probe(std::vector<std::string>& log, std::string name) : m_log(log), m_name(std::move(name)) {}
  ~Probe() override { m_log.push_back("destroyed " + m_name); }

 private:
  std::vector<std::string>& m_log;
  std::string m_name;
};

class CountedTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { zynhost::initializeHost(); }

  std::vector<std::string> log;
};

TEST_F(CountedTest, EachHolderOwnsOneUnitOfTheCount) {
  auto* p = new Probe(log, "p");
  {
    const zynhost::Counted<Probe> first(p);
    EXPECT_EQ(countOf(*p), 1u);
    zynhost::Counted<Probe> copy(first);
    EXPECT_EQ(copy.get(), p);
    EXPECT_EQ(countOf(*p), 2u);
    zynhost::Counted<Probe> assigned;
    assigned = copy;
    EXPECT_EQ(countOf(*p), 3u);
    assigned = assigned;
    EXPECT_EQ(countOf(*p), 3u);
    assigned = nullptr;
    EXPECT_FALSE(assigned);
    EXPECT_EQ(countOf(*p), 2u);
  }
  EXPECT_EQ(log, (std::vector<std::string>{"destroyed p"}));
}

TEST_F(CountedTest, MovingHandsTheCountOverAndLeavesTheSourceEmpty) {
  auto* p = new Probe(log, "p");
  zynhost::Counted<Probe> from(p);
  zynhost::Counted<Probe> to(std::move(from));
  EXPECT_EQ(from.get(), nullptr);
  EXPECT_EQ(to.get(), p);
  EXPECT_EQ(countOf(*p), 1u);

  auto* q = new Probe(log, "q");
  zynhost::Counted<Probe> other(q);
  to = std::move(other);
  EXPECT_EQ(log, (std::vector<std::string>{"destroyed p"}));
  EXPECT_EQ(other.get(), nullptr);
  EXPECT_EQ(to.get(), q);
  EXPECT_EQ(countOf(*q), 1u);
  to = std::move(to);
  EXPECT_EQ(countOf(*q), 1u);
}

// A task that is no kernel, and records its destruction.
class PlainTask : public zyn::Task {
 public:
  explicit PlainTask(unsigned& destroyed) : Task(zyn::Name("plain")), m_destroyed(destroyed) {}
  ~PlainTask() override { ++m_destroyed; }

 private:
  unsigned& m_destroyed;
};

class PlainTaskImplementation : public zyn::AbstractTaskPluginImplementation {
 public:
  PlainTaskImplementation(zyn::TaskPlugin* plugin, unsigned& destroyed)
      : AbstractTaskPluginImplementation(plugin, "plain task"), m_destroyed(destroyed) {}

  zyn::Task* createTask(zyn::Component*) override { return new PlainTask(m_destroyed); }
  void disposeTask(zyn::Task* task) override { static_cast<zyn::Referenced*>(task)->~Referenced(); }

 private:
  unsigned& m_destroyed;
};

using HostedKernelTest = PluginTest;

TEST_F(HostedKernelTest, ReleasesATaskThatIsNoCpuKernelAndSaysWhoMadeIt) {
  unsigned destroyed = 0;
  zyn::TaskPlugin plugin("Test.Plain", zyn::Device::Type(0));
  PlainTaskImplementation plain(&plugin, destroyed);
  try {
    zynhost::HostedKernel kernel(plain);
    ADD_FAILURE() << "a task that is no CPU kernel was accepted";
  } catch (const std::runtime_error& error) {
    EXPECT_NE(std::string(error.what()).find("Test.Plain/plain task"), std::string::npos)
        << error.what();
  }
  EXPECT_EQ(destroyed, 1u) << "the task was not released exactly once";
}

TEST_F(HostedKernelTest, CreateTaskHoldsTheNewTaskAlone) {
  unsigned destroyed = 0;
  zyn::TaskPlugin plugin("Test.Plain", zyn::Device::Type(0));
  PlainTaskImplementation plain(&plugin, destroyed);
  {
    const zynhost::Counted<zyn::Task> task = zynhost::createTask(plain);
    ASSERT_TRUE(task);
    EXPECT_EQ(countOf(*task), 1u);
  }
  EXPECT_EQ(destroyed, 1u);
}

TEST_F(HostedKernelTest, HoldsItsKernelAloneUntilReleasedOrMoved) {
  Kernel kernel("REALn__REAL_REALn");
  zyn::CpuKernel* held = &kernel.get();
  EXPECT_EQ(countOf(*held), 1u);

  zynhost::HostedKernel moved(std::move(kernel));
  EXPECT_EQ(&moved.get(), held);
  EXPECT_EQ(countOf(*held), 1u);

  CallRecorder recorder;
  moved.release();
  EXPECT_EQ(recorder.callsStartingWith("deleted "),
            (std::vector<std::string>{"factor", "target", "source"}));
}

using Clock = std::chrono::steady_clock;
using Range = zyn::IndexRangeT<unsigned>;

constexpr std::chrono::milliseconds kSlowCall(3);

// A kernel without parameters whose range callback waits, busy, for the delay it is given.
class DelayKernel : public zyn::CpuKernel {
 public:
  DelayKernel()
      : CpuKernel(zyn::Name("delay"), zyn::RangeCallback([this](Range) {
                    const Clock::time_point until = Clock::now() + m_delay;
                    while (Clock::now() < until) {
                    }
                  })) {}
  ~DelayKernel() override = default;

  void setDelay(Clock::duration delay) { m_delay = delay; }

 private:
  Clock::duration m_delay{};
};

// The seconds that call takes as seen from outside.
template <class Call>
double secondsOf(Call&& call) {
  const Clock::time_point start = Clock::now();
  call();
  return std::chrono::duration<double>(Clock::now() - start).count();
}

// Runs work on a thread of its own, so that it starts with none of this thread's calls behind it.
template <class Work>
void onNewThread(Work&& work) {
  std::thread(std::forward<Work>(work)).join();
}

// Expects the kernel's compute time to hold the slow call's delay and no more than its whole
// duration seen from outside, within 1 %: in a process's first milliseconds the host's clock
// still learns its rate.
void expectTimed(const zyn::CpuKernel& kernel, double outsideSeconds) {
  EXPECT_GE(kernel.getComputeTime(), 0.99 * std::chrono::duration<double>(kSlowCall).count());
  EXPECT_LE(kernel.getComputeTime(), 1.01 * outsideSeconds);
}

TEST_F(HostedKernelTest, ComputeTimeIsZeroBeforeAnyRun) {
  const DelayKernel kernel;
  EXPECT_EQ(kernel.getComputeTime(), 0.0);
}

TEST_F(HostedKernelTest, ComputeTimeHoldsTheFirstShortCallOfAThread) {
  struct Case {
    const char* name;
    void (*run)(DelayKernel&);
  };
  const Case cases[] = {
      {"runRange",
       [](DelayKernel& kernel) {
         kernel.runRange({0, 16});
       }},
      {"unsplit runDomain",
       [](DelayKernel& kernel) {
         kernel.runDomain({0, 16}, 0, 0);
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    DelayKernel kernel;
    kernel.setDelay(kSlowCall);
    onNewThread([&] { expectTimed(kernel, secondsOf([&] { c.run(kernel); })); });
  }
}

TEST_F(HostedKernelTest, ComputeTimeOfShortCallsStaysRecent) {
  DelayKernel kernel;
  onNewThread([&] {
    kernel.setDelay(kSlowCall);
    kernel.runRange({0, 16});
    kernel.setDelay({});
    for (int call = 0; call < 16; ++call) {
      kernel.runRange({0, 16});
    }
  });
  EXPECT_LT(kernel.getComputeTime(), std::chrono::duration<double>(kSlowCall).count())
      << "sixteen quick calls left the figure of an older slow one";
}

TEST_F(HostedKernelTest, ComputeTimeHoldsEveryLongRange) {
  DelayKernel kernel;
  onNewThread([&] {
    kernel.runRange({0, 16});
    kernel.setDelay(kSlowCall);
    expectTimed(kernel, secondsOf([&] { kernel.runRange({0, zynhost::kMinimumPart}); }));
  });
}

TEST_F(HostedKernelTest, ComputeTimeHoldsASplitDomainFromStartToEnd) {
  DelayKernel kernel;
  const Range domain(0, 8 * zynhost::kMinimumPart);
  if (zynhost::planDomain(kernel, domain, 2, 0).parts < 2) {
    GTEST_SKIP() << "this machine runs the domain as one range";
  }
  kernel.setDelay(kSlowCall);
  expectTimed(kernel, secondsOf([&] { kernel.runDomain(domain, 2, 0); }));
}

}  // namespace
}  // namespace zyntest
