// A kernel one of whose parameters fails to be released while the kernel is destroyed: the
// other parameters are still released, in the kernel's release order, the kernel's bases are
// still destroyed, and the failure reaches whoever destroyed the kernel, both when its last
// counted reference goes and when its implementation disposes of it.
#include <stdexcept>
#include <string>
#include <vector>

#include "DeclaredKernels.h"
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

using DestructionFailure = PluginTest;

TEST_F(DestructionFailure, ReleasesTheOtherSlotsDestroysTheBaseAndPassesTheFailure) {
  const struct {
    Ending ending;
    const char* name;
  } endings[] = {{Ending::LastReference, "last counted reference released"},
                 {Ending::DisposeTask, "disposeTask"}};
  for (const auto& way : endings) {
    for (const DeclaredKernel& k : declaredKernels()) {
      zyn::AbstractTaskPluginImplementation& maker = implementation(k.implementation);
      std::vector<std::string> expected;
      for (const std::string& name : k.releaseOrder) {
        expected.push_back("deleted " + name);
      }
      expected.push_back("base destroyed");
      for (const std::string& failing : k.releaseOrder) {
        SCOPED_TRACE(std::string(k.implementation) + ", " + way.name + ", failing on " + failing);
        zyn::Task* kernel = maker.createTask(nullptr);
        FailingDeleteHandler handler(failing);
        InstalledDeleteHandler installed(&handler);
        DestructionRecorder recorder(kernel);
        InstalledObserver installedObserver(&recorder);
        try {
          end(way.ending, maker, kernel);
          ADD_FAILURE() << "the failed release did not reach the caller";
        } catch (const ReleaseFailure& failure) {
          EXPECT_EQ(failure.what(), "release of " + failing + " failed");
        }
        EXPECT_EQ(recorder.events, expected);
      }
    }
  }
}

}  // namespace
}  // namespace zyntest
