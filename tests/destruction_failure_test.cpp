// A kernel one of whose parameters fails to be released while the kernel is destroyed: the
// other parameters are still released, in the kernel's release order, the kernel's bases are
// still destroyed, and the failure reaches whoever destroyed the kernel, both when its last
// counted reference goes and when its implementation disposes of it.
#include <stdexcept>
#include <string>
#include <vector>

#include "InstalledDeleteHandler.h"
#include "InstalledObserver.h"
#include "PluginTest.h"
#include "zyn/CountedRef.h"
#include "zyn/Parameter.h"

namespace zyntest {
namespace {

class ReleaseFailure : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Deletes each object it is handed; after deleting the parameter named failing, throws.
class FailingDeleteHandler : public zyn::Referenced::DeleteHandler {
 public:
  explicit FailingDeleteHandler(std::string failing) : m_failing(std::move(failing)) {}

  void requestDelete(const zyn::Referenced* object) override {
    const auto* parameter = dynamic_cast<const zyn::Parameter*>(object);
    const bool fails = parameter != nullptr && parameter->getName().c_str() == m_failing;
    delete object;
    if (fails) {
      throw ReleaseFailure("release of " + m_failing + " failed");
    }
  }

 private:
  std::string m_failing;
};

// Records "deleted NAME" as each parameter is destroyed and "base destroyed" once the kernel's
// last base is.
class DestructionRecorder : public zynhost::Observer {
 public:
  explicit DestructionRecorder(const zyn::Task* kernel) : m_kernel(kernel) {}

  void parameterDeleted(const zyn::Parameter& parameter) override {
    events.push_back(std::string("deleted ") + parameter.getName().c_str());
  }
  void referencedDestroyed(const zyn::Referenced* object) override {
    if (object == m_kernel) {
      events.push_back("base destroyed");
    }
  }

  std::vector<std::string> events;

 private:
  const zyn::Referenced* m_kernel;
};

// The two ways a host ends a kernel.
enum class Ending { LastReference, DisposeTask };

// Ends kernel, made by maker, the given way; lets the failure pass. The storage is returned
// either way.
void end(Ending ending, zyn::AbstractTaskPluginImplementation& maker, zyn::Task* kernel) {
  if (ending == Ending::LastReference) {
    zyn::CountedRef<zyn::Task> last;
    last = kernel;
    last = nullptr;
    return;
  }
  try {
    maker.disposeTask(kernel);
  } catch (...) {
    zyn::Referenced::operator delete(kernel);
    throw;
  }
  zyn::Referenced::operator delete(kernel);
}

// What destroying a new kernel of maker records when the delete handler fails on the
// parameter named failing (none for ""), and the message of the failure that reached the caller.
struct Outcome {
  std::vector<std::string> events;
  std::string failure;
};

Outcome destroyNewKernel(Ending ending, zyn::AbstractTaskPluginImplementation& maker,
                         const std::string& failing) {
  zyn::Task* kernel = maker.createTask(nullptr);
  FailingDeleteHandler handler(failing);
  InstalledDeleteHandler installedHandler(&handler);
  DestructionRecorder recorder(kernel);
  InstalledObserver installedObserver(&recorder);
  Outcome outcome;
  try {
    end(ending, maker, kernel);
  } catch (const ReleaseFailure& failure) {
    outcome.failure = failure.what();
  }
  outcome.events = recorder.events;
  return outcome;
}

using DestructionFailure = PluginTest;

TEST_F(DestructionFailure, ReleasesTheOtherSlotsDestroysTheBaseAndPassesTheFailure) {
  const struct {
    Ending ending;
    const char* name;
  } endings[] = {{Ending::LastReference, "last counted reference released"},
                 {Ending::DisposeTask, "disposeTask"}};
  for (const auto& way : endings) {
    for (zyn::AbstractTaskPluginImplementation* maker : axpyPlugin().getImplementations()) {
      SCOPED_TRACE(maker->getName() + ", " + way.name);
      zyn::CountedRef<zyn::Task> sample;
      sample = maker->createTask(nullptr);
      const std::size_t parameters = sample->getParameters().size();
      sample = nullptr;
      // Without a failure: each parameter deleted once, in the kernel's release order, then the
      // base.
      const Outcome intact = destroyNewKernel(way.ending, *maker, "");
      ASSERT_EQ(intact.failure, "");
      ASSERT_EQ(intact.events.size(), parameters + 1);
      ASSERT_EQ(intact.events.back(), "base destroyed");
      for (std::size_t i = 0; i < parameters; ++i) {
        const std::string failing = intact.events[i].substr(std::string("deleted ").size());
        SCOPED_TRACE("failing on " + failing);
        const Outcome failed = destroyNewKernel(way.ending, *maker, failing);
        EXPECT_EQ(failed.failure, "release of " + failing + " failed");
        EXPECT_EQ(failed.events, intact.events);
      }
    }
  }
}

}  // namespace
}  // namespace zyntest
