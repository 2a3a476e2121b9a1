/*
 * Checks what the AXPY plugin module registers, that the kernels it creates share nothing, and
 * what closing it destroys. implementationNames() gives the expected table order, forwards for
 * registration and backwards for destruction. The unload test opens and closes its own Module so
 * that it can record the close.
 */
#include <dlfcn.h>

#include "KernelCatalogue.h"
#include "PluginTest.h"
#include "zynhost/PluginRegistry.h"

namespace zyntest {
namespace {

std::vector<std::string> registeredNames(const zyn::TaskPlugin& plugin) {
  std::vector<std::string> names;
  for (const zyn::AbstractTaskPluginImplementation* i : plugin.getImplementations()) {
    names.push_back(i->getName());
  }
  return names;
}

using Registration = PluginTest;

TEST_F(Registration, PluginHoldsTheEightImplementationsInTableOrder) {
  const zyn::TaskPlugin& plugin = axpyPlugin();
  EXPECT_EQ(plugin.getDeviceType(), zyn::Device::Type(0));
  EXPECT_EQ(registeredNames(plugin), implementationNames());
  for (const zyn::AbstractTaskPluginImplementation* i : plugin.getImplementations()) {
    EXPECT_EQ(i->getPlugin(), &plugin);
  }
}

TEST_F(Registration, EachCreateTaskReturnsADistinctKernelWithItsOwnParameters) {
  for (const std::string& name : implementationNames()) {
    SCOPED_TRACE(name);
    // Both kernels are alive at once, so equal addresses would mean sharing, not reuse of freed
    // memory.
    Kernel first(name);
    Kernel second(name);
    EXPECT_NE(&first.get(), &second.get());
    EXPECT_STREQ(first.get().getName().c_str(), "AXPY");
    ASSERT_EQ(first.get().getParameters().size(), second.get().getParameters().size());
    for (std::size_t p = 0; p < first.get().getParameters().size(); ++p) {
      EXPECT_NE(first.get().getParameters()[p], second.get().getParameters()[p]);
    }
  }
}

TEST(Unload, DestroysImplementationsLastRowFirstThenThePlugin) {
  zynhost::Module module(pluginModulePath());
  ASSERT_NE(zynhost::findPlugin("Math.BLAS.AXPY"), nullptr);
  // Created after loading and lookup, so that it records only the calls made by the close.
  CallRecorder recorder;
  module.close();

  const std::vector<std::string> tableOrder = implementationNames();
  std::vector<std::string> expected;
  for (auto row = tableOrder.rbegin(); row != tableOrder.rend(); ++row) {
    expected.push_back("implementation " + *row);
  }
  expected.push_back("plugin Math.BLAS.AXPY");
  EXPECT_EQ(recorder.calls(), expected);
  EXPECT_EQ(zynhost::findPlugin("Math.BLAS.AXPY"), nullptr);
  // With RTLD_NOLOAD, dlopen loads nothing and returns a handle only if the module is still
  // resident, so null shows that it was really unloaded.
  EXPECT_EQ(dlopen(pluginModulePath(), RTLD_NOW | RTLD_NOLOAD), nullptr)
      << "the module stayed loaded after its last close";
}

}  // namespace
}  // namespace zyntest
