// A kernel whose construction fails part-way: the host's exception passes out of createTask,
// each parameter built so far is deleted once, in the kernel's release order, and no later
// parameter is built. Every failure point of every kernel is tried, and the first point past
// construction, which must succeed.
#include <algorithm>
#include <string>
#include <vector>

#include "InstalledDeleteHandler.h"
#include "KernelCatalogue.h"
#include "PluginTest.h"
#include "zyn/Parameter.h"
#include "zyn/Referenced.h"

namespace zyntest {
namespace {

using zynhost::Operation;

// The n-th call of operation fails; built is the number of parameters constructed by then.
struct FailurePoint {
  Operation operation;
  unsigned n;
  std::size_t built;
  bool fails;
};

std::string describe(const FailurePoint& point) {
  const char* names[] = {"GetOrCreateType", "AddParameter", "Allocate", "ConstructParameter"};
  return std::string(names[static_cast<int>(point.operation)]) + " call " +
         std::to_string(point.n) + (point.fails ? "" : " (past construction)");
}

// Construction makes one format lookup, one host Parameter constructor and one addParameter
// per parameter, and allocates the kernel and then each parameter.
std::vector<FailurePoint> failurePoints(std::size_t parameters) {
  const auto count = static_cast<unsigned>(parameters);
  std::vector<FailurePoint> points;
  for (unsigned n = 1; n <= count; ++n) {
    points.push_back({Operation::GetOrCreateType, n, n - 1, true});
    points.push_back({Operation::ConstructParameter, n, n - 1, true});
    points.push_back({Operation::AddParameter, n, n, true});
  }
  points.push_back({Operation::GetOrCreateType, count + 1, parameters, false});
  points.push_back({Operation::ConstructParameter, count + 1, parameters, false});
  points.push_back({Operation::AddParameter, count + 1, parameters, false});
  points.push_back({Operation::Allocate, 1, 0, true});
  for (unsigned n = 2; n <= count + 1; ++n) {
    points.push_back({Operation::Allocate, n, n - 2, true});
  }
  points.push_back({Operation::Allocate, count + 2, parameters, false});
  return points;
}

// The first built parameters of the kernel, in the order in which it releases them.
std::vector<std::string> releasedOf(const CataloguedKernel& k, std::size_t built) {
  const std::vector<std::string> creationOrder = k.creationOrder();
  const std::vector<std::string> created(creationOrder.begin(),
                                         creationOrder.begin() + static_cast<long>(built));
  std::vector<std::string> released;
  for (const std::string& name : k.releaseOrder) {
    if (std::find(created.begin(), created.end(), name) != created.end()) {
      released.push_back(name);
    }
  }
  return released;
}

// Records which parameters it is handed, then deletes them.
class RecordingDeleteHandler : public zyn::Referenced::DeleteHandler {
 public:
  void requestDelete(const zyn::Referenced* object) override {
    const auto* parameter = dynamic_cast<const zyn::Parameter*>(object);
    names.push_back(parameter != nullptr ? parameter->getName().c_str() : "not a parameter");
    delete object;
  }

  std::vector<std::string> names;
};

class ConstructionFailure : public PluginTest {
 protected:
  void TearDown() override {
    zynhost::failAt(Operation::GetOrCreateType, 0);
    zynhost::failAt(Operation::AddParameter, 0);
    zynhost::failAt(Operation::Allocate, 0);
    zynhost::failAt(Operation::ConstructParameter, 0);
  }
};

// Records the storage of counted objects handed out and back, and the parameters destroyed.
class StorageRecorder : public zynhost::Observer {
 public:
  StorageRecorder() { zynhost::setObserver(this); }
  ~StorageRecorder() override { zynhost::setObserver(nullptr); }
  StorageRecorder(const StorageRecorder&) = delete;
  StorageRecorder& operator=(const StorageRecorder&) = delete;

  void storageAllocated(const void* storage) override { held.push_back(storage); }
  void storageReturned(const void* storage) override {
    const auto found = std::find(held.begin(), held.end(), storage);
    if (found == held.end()) {
      ADD_FAILURE() << "storage returned that was not handed out";
      return;
    }
    held.erase(found);
  }
  void parameterDeleted(const zyn::Parameter& parameter) override {
    deleted.emplace_back(parameter.getName().c_str());
  }

  std::vector<const void*> held;  // handed out and not yet returned
  std::vector<std::string> deleted;
};

TEST_F(ConstructionFailure, UndoesWhatWasBuiltAndPassesTheException) {
  for (const CataloguedKernel& k : kernelCatalogue()) {
    zyn::AbstractTaskPluginImplementation& maker = implementation(k.implementation);
    for (const FailurePoint& point : failurePoints(k.parameters.size())) {
      SCOPED_TRACE(std::string(k.implementation) + ", " + describe(point));
      CallRecorder recorder;
      zynhost::failAt(point.operation, point.n);
      if (point.fails) {
        EXPECT_THROW(maker.createTask(nullptr), zynhost::InjectedFailure);
        EXPECT_EQ(recorder.callsStartingWith("deleted "), releasedOf(k, point.built));
        continue;
      }
      zyn::CountedRef<zyn::Task> task;
      task = maker.createTask(nullptr);
      ASSERT_NE(task.get(), nullptr);
      EXPECT_EQ(task->getParameters().size(), k.parameters.size());
      EXPECT_TRUE(recorder.callsStartingWith("deleted ").empty());
      // The countdown stands at the next call: construction made exactly n - 1 calls.
      EXPECT_THROW(zynhost::checkInjectedFailure(point.operation), zynhost::InjectedFailure);
      task = nullptr;
      EXPECT_EQ(recorder.callsStartingWith("deleted "), k.releaseOrder);
    }
  }
}

// The host's Parameter constructor fails inside the plugin's placement construction: no
// destructor may run for the parameter that was never built, and its storage goes back to the
// host with everything else.
TEST_F(ConstructionFailure, AFailedParameterConstructorReturnsItsStorageUndestroyed) {
  for (const CataloguedKernel& k : kernelCatalogue()) {
    for (unsigned n = 1; n <= k.parameters.size(); ++n) {
      SCOPED_TRACE(std::string(k.implementation) + ", parameter " + std::to_string(n));
      StorageRecorder recorder;
      zynhost::failAt(Operation::ConstructParameter, n);
      EXPECT_THROW(implementation(k.implementation).createTask(nullptr), zynhost::InjectedFailure);
      EXPECT_EQ(recorder.deleted, releasedOf(k, n - 1));
      EXPECT_TRUE(recorder.held.empty()) << recorder.held.size() << " allocations not returned";
    }
  }
}

TEST_F(ConstructionFailure, ReleasesBuiltParametersThroughTheDeleteHandlerInForce) {
  RecordingDeleteHandler handler;
  InstalledDeleteHandler installed(&handler);
  for (const CataloguedKernel& k : kernelCatalogue()) {
    SCOPED_TRACE(k.implementation);
    handler.names.clear();
    zynhost::failAt(Operation::AddParameter, static_cast<unsigned>(k.parameters.size()));
    EXPECT_THROW(implementation(k.implementation).createTask(nullptr), zynhost::InjectedFailure);
    EXPECT_EQ(handler.names, k.releaseOrder);
  }
}

}  // namespace
}  // namespace zyntest
