// The stand-in host's binding of unbound parameters through their default paths
// (zynhost::bindThroughDefaultPaths), and the check that a kernel refuses to configure or run
// while a parameter is unbound.
#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "PluginTest.h"
#include "zyn/CpuKernel.h"
#include "zyn/Formats.h"
#include "zyn/Matrix3x3.h"
#include "zyn/Vec3.h"
#include "zynhost/Binding.h"

namespace zyntest {
namespace {

using Vec3 = zyn::Vec3T<double>;
using Matrix3x3 = zyn::Matrix3x3T<double>;

constexpr const char* kMatrix = "REAL3n_3x3n_REAL3n";

// A task with one array parameter "weights" of format Real and the given default path, so that
// the parameter's name differs from the name of the storage its path gives.
class WeightsTask : public zyn::Task {
 public:
  explicit WeightsTask(const char* path) : Task(zyn::Name("weights task")) {
    // The counted member takes the new parameter before addParameter receives the raw pointer, so
    // the object has an owner throughout and weights() can return it for as long as the task
    // lives.
    m_weights = new zyn::ArrayParameter(zyn::Name("weights"), zyn::realFormat(), zyn::kRead,
                                        zyn::Path(path));
    addParameter(m_weights.get());
  }

  zyn::ArrayParameter& weights() const { return *m_weights; }

 private:
  zyn::CountedRef<zyn::ArrayParameter> m_weights;
};

// A kernel that counts the indices its range callback is given, and whose array parameters
// "first" and "second" are added when the test asks, after it has run.
class GrowingKernel : public zyn::CpuKernel {
 public:
  // The callback captures this, so it is tied to this object's address, and it adds to m_indices,
  // which is initialised after the base class; it must not run before construction ends.
  GrowingKernel()
      : CpuKernel(zyn::Name("growing"),
                  zyn::RangeCallback(
                      [this](zyn::IndexRangeT<unsigned> range) { m_indices += range.size(); })) {}
  ~GrowingKernel() override = default;

  zyn::ArrayParameter& addFirst() { return add(m_first, "first"); }
  zyn::ArrayParameter& addSecond() { return add(m_second, "second"); }
  unsigned indices() const { return m_indices; }

 private:
  // The slot keeps a counted reference, so the returned parameter stays valid for the kernel's
  // life. The parameter is added unbound and with an empty path, so a test has to bind it itself
  // through _bind.
  zyn::ArrayParameter& add(zyn::CountedRef<zyn::ArrayParameter>& slot, const char* name) {
    slot = new zyn::ArrayParameter(zyn::Name(name), zyn::realFormat(), zyn::kRead, zyn::Path(""));
    addParameter(slot.get());
    return *slot;
  }

  zyn::CountedRef<zyn::ArrayParameter> m_first;
  zyn::CountedRef<zyn::ArrayParameter> m_second;
  unsigned m_indices = 0;
};

// The cast is to a reference, so asking for a parameter that is not an array throws std::bad_cast
// instead of yielding null.
zyn::ArrayParameter& arrayParameter(const Kernel& kernel, const char* name) {
  return dynamic_cast<zyn::ArrayParameter&>(kernel.parameter(name));
}

void expectBoundTo(const zyn::ArrayParameter& parameter, const void* data, unsigned count) {
  SCOPED_TRACE(parameter.getName().c_str());
  EXPECT_TRUE(parameter.isValid());
  EXPECT_EQ(parameter.getData(), data);
  EXPECT_EQ(parameter.getRange().size(), count);
}

// Expects action to throw std::runtime_error whose message contains name.
void expectErrorNaming(const std::function<void()>& action, const std::string& name) {
  // The name may stand anywhere in the message. An exception not derived from std::runtime_error
  // passes through uncaught and fails the test that called this.
  try {
    action();
    ADD_FAILURE() << "no exception; expected one naming " << name;
  } catch (const std::runtime_error& error) {
    EXPECT_NE(std::string(error.what()).find(name), std::string::npos)
        << "message \"" << error.what() << "\" does not name " << name;
  }
}

class DefaultPathBinding : public PluginTest {
 protected:
  // The buffers have four different sizes, 3, 4, 5 and 6, so a parameter bound to the wrong one
  // shows in its element count as well as in its address.
  std::vector<Vec3> target = std::vector<Vec3>(3);
  std::vector<Matrix3x3> factor = std::vector<Matrix3x3>(4);
  std::vector<Vec3> source = std::vector<Vec3>(5);
  std::vector<double> reals = std::vector<double>(6);

  // These storages carry the raw address and a literal count of the fixture's vectors, so the
  // counts must follow the sizes above, and a resize could leave a bound parameter dangling.
  zynhost::Storage targetStorage() { return {target.data(), 3, zyn::vec3Format()}; }
  zynhost::Storage factorStorage() { return {factor.data(), 4, zyn::matrix3x3Format()}; }
  zynhost::Storage sourceStorage() { return {source.data(), 5, zyn::vec3Format()}; }
  zynhost::Storage realStorage() { return {reals.data(), 6, zyn::realFormat()}; }
};

TEST_F(DefaultPathBinding, BindsEachParameterToTheStorageItsPathNames) {
  Kernel kernel(kMatrix);
  zynhost::bindThroughDefaultPaths(kernel.get(), {{"source", sourceStorage()},
                                                  {"target", targetStorage()},
                                                  {"factor", factorStorage()},
                                                  {"unused", realStorage()}});
  expectBoundTo(arrayParameter(kernel, "target"), target.data(), 3);
  expectBoundTo(arrayParameter(kernel, "factor"), factor.data(), 4);
  expectBoundTo(arrayParameter(kernel, "source"), source.data(), 5);

  WeightsTask task("@mass");
  std::vector<double> mass(2);
  // Both names have a buffer of the right format, so the result tells them apart: 2 elements mean
  // the path "@mass" was followed, 6 would mean the parameter's own name was used.
  zynhost::bindThroughDefaultPaths(
      task, {{"weights", realStorage()}, {"mass", {mass.data(), 2, zyn::realFormat()}}});
  expectBoundTo(task.weights(), mass.data(), 2);
}

TEST_F(DefaultPathBinding, LeavesParametersThatAreAlreadyBoundAlone) {
  std::vector<Vec3> own(2);
  struct Case {
    const char* what;
    std::optional<zynhost::Storage> targetStorage;
  } cases[] = {
      {"storage \"target\" is another buffer", targetStorage()},
      {"storage \"target\" has another format", realStorage()},
      {"there is no storage \"target\"", std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // A new kernel for each case keeps bindings from one case out of the next; target starts bound
    // to own, with 2 elements, where the fixture's buffer has 3.
    Kernel kernel(kMatrix);
    kernel.bindArray("target", own);
    zynhost::StorageByName storage = {{"factor", factorStorage()}, {"source", sourceStorage()}};
    if (c.targetStorage) {
      storage.emplace("target", *c.targetStorage);
    }
    EXPECT_NO_THROW(zynhost::bindThroughDefaultPaths(kernel.get(), storage));
    expectBoundTo(arrayParameter(kernel, "target"), own.data(), 2);
    // factor started unbound, so this shows that a bound target is passed over without ending the
    // binding of the others.
    expectBoundTo(arrayParameter(kernel, "factor"), factor.data(), 4);
  }
}

TEST_F(DefaultPathBinding, ThrowsNamingAParameterItCannotBind) {
  // The cases give the other parameters storage they can be bound to, so that the named one is the
  // sole cause of the error.
  struct Case {
    const char* what;
    const char* implementation;
    zynhost::StorageByName storage;
    const char* parameter;
  } cases[] = {
      {"a scalar has no default path, whatever storage shares its name",
       "REALn__REAL_REALn",
       {{"factor", realStorage()}, {"source", realStorage()}, {"target", realStorage()}},
       "factor"},
      {"an array has an empty default path",
       "REAL3n_REAL_REAL3",
       {{"factor", realStorage()}, {"source", sourceStorage()}, {"target", targetStorage()}},
       "factor"},
      {"the default path names no buffer",
       kMatrix,
       {{"target", targetStorage()}, {"source", sourceStorage()}},
       "factor"},
      {"the buffer has another format",
       kMatrix,
       {{"target", targetStorage()}, {"factor", sourceStorage()}, {"source", sourceStorage()}},
       "factor"},
      {"the last parameter's buffer has another format",
       kMatrix,
       {{"target", targetStorage()}, {"factor", factorStorage()}, {"source", realStorage()}},
       "source"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Kernel kernel(c.implementation);
    expectErrorNaming([&] { zynhost::bindThroughDefaultPaths(kernel.get(), c.storage); },
                      c.parameter);
  }
}

TEST_F(DefaultPathBinding, AnErrorNamesTheParameterNotThePath) {
  std::vector<double> mass(2);
  struct Case {
    const char* what;
    const char* path;
    zynhost::StorageByName storage;
  } cases[] = {
      {"the path names no buffer", "@mass", {{"weights", realStorage()}}},
      {"a path without '@' names no storage, even when a buffer has its text",
       "mass",
       {{"weights", realStorage()}, {"mass", {mass.data(), 2, zyn::realFormat()}}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    WeightsTask task(c.path);
    expectErrorNaming([&] { zynhost::bindThroughDefaultPaths(task, c.storage); }, "weights");
    // The error alone would not show whether a binding was made before the throw: the parameter
    // must still be unbound.
    EXPECT_FALSE(task.weights().isValid());
  }
}

TEST_F(DefaultPathBinding, ConfigureNamesTheFirstUnboundParameter) {
  Kernel kernel("REALn__REAL_REALn");
  std::vector<double> values(2, 1.0);
  // All three parameters are unbound here, and the next check repeats this with target bound.
  // factor is named both times, so it comes before target and source in the order of the check.
  expectErrorNaming([&] { kernel.get().configure(); }, "factor");
  kernel.bindArray("target", values);
  expectErrorNaming([&] { kernel.get().configure(); }, "factor");
  kernel.setScalar("factor", 2.0);
  expectErrorNaming([&] { kernel.get().configure(); }, "source");
  kernel.bindArray("source", values);
  EXPECT_NO_THROW(kernel.get().configure());
}

TEST_F(DefaultPathBinding, AKernelWithAnUnboundParameterRunsNoRange) {
  Kernel kernel("REALn__REAL_REALn");
  std::vector<double> values(4, 1.0);
  kernel.setScalar("factor", 2.0);
  kernel.bindArray("target", values);
  CallRecorder recorder;
  expectErrorNaming([&] { kernel.run(0, 4); }, "source");
  expectErrorNaming([&] { kernel.get().runDomain({0, 4}, 2, 1); }, "source");
  EXPECT_EQ(recorder.calls(), std::vector<std::string>{});
  EXPECT_EQ(values, std::vector<double>(4, 1.0));
}

TEST_F(DefaultPathBinding, AParameterAddedAfterARunIsCheckedBeforeTheNextRun) {
  GrowingKernel kernel;
  std::vector<double> values(4);
  kernel.addFirst()._bind(values.data(), 4);
  // This run succeeds with first alone bound. A kernel that remembered the success would let the
  // next run through, although second has been added unbound since.
  kernel.runRange({0, 4});
  zyn::ArrayParameter& second = kernel.addSecond();
  expectErrorNaming([&] { kernel.runRange({0, 4}); }, "second");
  expectErrorNaming([&] { kernel.runDomain({0, 4}, 1, 0); }, "second");
  // Still the 4 indices of the first run: neither refused call reached the callback. The last run
  // adds 4 more, giving 8.
  EXPECT_EQ(kernel.indices(), 4u);
  second._bind(values.data(), 4);
  kernel.runRange({0, 4});
  EXPECT_EQ(kernel.indices(), 8u);
}

TEST_F(DefaultPathBinding, BindingAgainAfterARunTakesEffectInTheNextRun) {
  Kernel kernel("REALn__REAL_REALn");
  std::vector<double> ones(4, 1.0), tens(4, 10.0), firstTarget(4, 0.0), secondTarget(4, 0.5);
  kernel.setScalar("factor", 2.0);
  kernel.bindArray("source", ones);
  kernel.bindArray("target", firstTarget);
  kernel.run(0, 4);
  // 0 + 2 × 1 = 2 for each element.
  EXPECT_EQ(firstTarget, std::vector<double>(4, 2.0));

  // The kernel is given this variable's address, so it has to stay alive through the run below.
  double newFactor = 3.0;
  kernel.bindScalarAt("factor", &newFactor);
  kernel.bindArray("source", tens);
  kernel.bindArray("target", secondTarget);
  kernel.run(0, 4);
  // 0.5 + 3 × 10 = 30.5 needs the new factor and source together: the old factor would give 20.5
  // and the old source 3.5. A write to the old target would show in the check after this one.
  EXPECT_EQ(secondTarget, std::vector<double>(4, 30.5));
  EXPECT_EQ(firstTarget, std::vector<double>(4, 2.0));
}

}  // namespace
}  // namespace zyntest
