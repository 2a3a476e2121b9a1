// The stand-in host's one holder of kernels, zynhost::HostedKernel, and the counted reference
// for host code that it is built on, zynhost::Counted: counts while held, copied and moved, and
// the release of a task that is no CPU kernel.
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "PluginTest.h"
#include "zyn/Task.h"
#include "zynhost/Counted.h"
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

}  // namespace
}  // namespace zyntest
