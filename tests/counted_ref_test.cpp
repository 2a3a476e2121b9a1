// Counted references: counts, releases through the delete handler in force, and the order of
// acquiring and releasing on reassignment.
#include <functional>
#include <string>
#include <vector>

#include "InstalledDeleteHandler.h"
#include "PluginTest.h"
#include "zyn/CountedRef.h"

namespace zyntest {
namespace {

// A counted object that logs its destruction; it may hold a counted reference of its own.
class Probe : public zyn::Referenced {
 public:
  Probe(std::vector<std::string>& log, std::string name) : m_log(log), m_name(std::move(name)) {}
  ~Probe() override {
    // The hook runs before the log entry and while child still holds its object, because members
    // are destroyed after the destructor's body; a test can therefore inspect counts at that
    // moment.
    if (onDestroy) {
      onDestroy();
    }
    m_log.push_back("destroyed " + m_name);
  }

  unsigned count() const { return *referenceCount(); }

  std::function<void()> onDestroy;
  zyn::CountedRef<Probe> child;

 private:
  std::vector<std::string>& m_log;
  std::string m_name;
};

// Logs each object it is handed, then deletes it.
class LoggingDeleteHandler : public zyn::Referenced::DeleteHandler {
 public:
  explicit LoggingDeleteHandler(std::vector<std::string>& log) : m_log(log) {}
  void requestDelete(const zyn::Referenced* object) override {
    // The entry comes before the delete, so one shared log shows "handler" ahead of the
    // "destroyed" entry that the delete causes.
    m_log.push_back("handler");
    delete object;
  }

 private:
  std::vector<std::string>& m_log;
};

class CountedRefTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { zynhost::initializeHost(); }

  // The returned probe has no owner yet: the test must assign it to a counted reference, or it is
  // never deleted.
  Probe* make(const std::string& name) { return new Probe(log, name); }

  std::vector<std::string> log;
};

TEST_F(CountedRefTest, AssigningTheHeldPointerAgainChangesNoCount) {
  Probe* p = make("p");
  zyn::CountedRef<Probe> first;
  first = p;
  first = p;
  EXPECT_EQ(p->count(), 1u);
  {
    zyn::CountedRef<Probe> second;
    second = p;
    // Both references already hold p, so the count must stay at 2, one for each reference and not
    // one for each assignment.
    first = p;
    second = p;
    EXPECT_EQ(p->count(), 2u);
  }
  EXPECT_EQ(p->count(), 1u);
  EXPECT_TRUE(log.empty());
}

TEST_F(CountedRefTest, AssigningNullReleasesTheObjectAndEmptiesTheReference) {
  zyn::CountedRef<Probe> ref;
  ref = make("p");
  ref = nullptr;
  EXPECT_EQ(ref.get(), nullptr);
  EXPECT_EQ(log, (std::vector<std::string>{"destroyed p"}));
}

TEST_F(CountedRefTest, AnEmptyReferenceReleasesNothing) {
  LoggingDeleteHandler handler(log);
  InstalledDeleteHandler installed(&handler);
  {
    // One reference is never assigned and the other goes from null to null; a call to the handler
    // at either's destruction would show in the log.
    zyn::CountedRef<Probe> never;
    zyn::CountedRef<Probe> emptied;
    emptied = nullptr;
  }
  EXPECT_TRUE(log.empty());
}

TEST_F(CountedRefTest, ReleaseAtCountTwoKeepsTheObjectAtOne) {
  Probe* p = make("p");
  zyn::CountedRef<Probe> kept;
  kept = p;
  {
    zyn::CountedRef<Probe> dropped;
    dropped = p;
    EXPECT_EQ(p->count(), 2u);
  }
  EXPECT_EQ(p->count(), 1u);
  EXPECT_TRUE(log.empty());
  kept = nullptr;
  EXPECT_EQ(log, (std::vector<std::string>{"destroyed p"}));
}

TEST_F(CountedRefTest, TheLastReleaseUsesTheDeleteHandlerInForceAtThatMoment) {
  LoggingDeleteHandler handler(log);
  zyn::CountedRef<Probe> viaHandler;
  zyn::CountedRef<Probe> direct;
  viaHandler = make("p");
  direct = make("q");
  {
    InstalledDeleteHandler installed(&handler);
    // p was assigned before this handler was installed, yet its release must go through the
    // handler; q, released after the inner scope, must bypass it.
    viaHandler = nullptr;
  }
  direct = nullptr;
  EXPECT_EQ(log, (std::vector<std::string>{"handler", "destroyed p", "destroyed q"}));
}

TEST_F(CountedRefTest, ReassignmentAcquiresTheNewObjectBeforeReleasingTheOld) {
  // old is the only owner of next: releasing old first would delete next before the
  // reference took it.
  zyn::CountedRef<Probe> ref;
  Probe* old = make("old");
  Probe* next = make("next");
  old->child = next;
  ref = old;
  bool heldNextMeanwhile = false;
  unsigned nextCountMeanwhile = 0;
  old->onDestroy = [&] {
    heldNextMeanwhile = ref.get() == next;
    nextCountMeanwhile = next->count();
  };

  // The hook runs inside this assignment. next starts at count 1 through old->child, rises to 2
  // when ref takes it, and falls back to 1 when old's child is destroyed, after the hook has read
  // the count.
  ref = next;
  EXPECT_EQ(log, (std::vector<std::string>{"destroyed old"}));
  EXPECT_TRUE(heldNextMeanwhile);
  EXPECT_EQ(nextCountMeanwhile, 2u);
  EXPECT_EQ(next->count(), 1u);
  ref = nullptr;
  EXPECT_EQ(log, (std::vector<std::string>{"destroyed old", "destroyed next"}));
}

}  // namespace
}  // namespace zyntest
