// One process loads the plugin module, creates, binds and runs a kernel of every implementation,
// releases the kernels and unloads the module, hundreds of times over. Each load registers the
// plugin and its eight implementations again; each unload leaves the registry empty and takes the
// module out of the process (dlopen with RTLD_NOLOAD then fails). In the asan build
// LeakSanitizer checks at exit that no cycle leaked.
#include <dlfcn.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "gtest/gtest.h"
#include "zyn/Parameter.h"
#include "zynhost/HostedKernel.h"
#include "zynhost/Module.h"
#include "zynhost/PluginRegistry.h"

namespace zyntest {
namespace {

constexpr int kCycles = 300;
constexpr unsigned kElements = 37;

// ZYN_TEST_PLUGIN where it is set (the module's test build), else the shipped module.
const char* modulePath() {
  const char* chosen = std::getenv("ZYN_TEST_PLUGIN");
  return chosen != nullptr ? chosen : ZYN_PLUGIN_MODULE;
}

bool moduleIsLoaded() {
  void* handle = dlopen(modulePath(), RTLD_NOW | RTLD_NOLOAD);
  if (handle != nullptr) {
    dlclose(handle);
  }
  return handle != nullptr;
}

// Creates a kernel of implementation, binds every array to storage of ones and every scalar to
// one (offsets to zero), runs all elements and releases the kernel. Returns the target's first
// double, which every kernel changes from 1.
double runOnce(zyn::AbstractTaskPluginImplementation& implementation,
               std::vector<std::vector<double>>& storage) {
  zynhost::HostedKernel kernel(implementation);
  storage.clear();
  storage.reserve(kernel.get().getParameters().size());
  const double* target = nullptr;
  for (zyn::Parameter* parameter : kernel.get().getParameters()) {
    const std::string name = parameter->getName().c_str();
    const std::size_t doubles = parameter->getFormat()->getElementSize() / sizeof(double);
    if (dynamic_cast<zyn::ArrayParameter*>(parameter) != nullptr) {
      storage.emplace_back(kElements * doubles, 1.0);
      kernel.bindArray(name.c_str(), storage.back().data(), kElements);
      target = name == "target" ? storage.back().data() : target;
    } else if (parameter->getFormat()->getTypeName() == "UInt") {
      kernel.setScalar(name.c_str(), 0u);
    } else {
      storage.emplace_back(doubles, 1.0);
      kernel.bindScalarAt(name.c_str(), storage.back().data());
    }
  }
  kernel.run(0, kElements);
  return target != nullptr ? target[0] : 1.0;
}

TEST(ModuleCycles, EachLoadRegistersThePluginAndEachUnloadRemovesIt) {
  ASSERT_TRUE(zynhost::registeredPlugins().empty());
  std::vector<std::vector<double>> storage;
  for (int cycle = 0; cycle < kCycles; ++cycle) {
    SCOPED_TRACE("cycle " + std::to_string(cycle));
    {
      zynhost::Module module(modulePath());
      const std::vector<zyn::TaskPlugin*> plugins = zynhost::registeredPlugins();
      ASSERT_EQ(plugins.size(), 1u);
      ASSERT_EQ(plugins[0]->getName(), "Math.BLAS.AXPY");
      ASSERT_EQ(plugins[0]->getImplementations().size(), 8u);
      for (zyn::AbstractTaskPluginImplementation* implementation :
           plugins[0]->getImplementations()) {
        SCOPED_TRACE(implementation->getName());
        EXPECT_NE(runOnce(*implementation, storage), 1.0);
      }
    }
    ASSERT_TRUE(zynhost::registeredPlugins().empty());
    ASSERT_FALSE(moduleIsLoaded());
  }
}

}  // namespace
}  // namespace zyntest
