// Test support: the real plugin module loaded through the stand-in host, kernels created from
// its implementations, and a recorder of the host calls that kernels make.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "zyn/TaskPlugin.h"
#include "zynhost/Hooks.h"
#include "zynhost/HostedKernel.h"
#include "zynhost/Module.h"

namespace zyntest {

// Path of the plugin module under test: ZYN_TEST_PLUGIN where it is set (the module's test
// build), else the shipped module of the build.
const char* pluginModulePath();

// The plugin "Math.BLAS.AXPY" as registered by the loaded module.
zyn::TaskPlugin& axpyPlugin();
zyn::AbstractTaskPluginImplementation& implementation(const std::string& name);

// Loads the plugin module for the tests of a suite and unloads it afterwards.
class PluginTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite();
  static void TearDownTestSuite();

 private:
  static std::optional<zynhost::Module> s_module;
};

// Records the watched host calls as lines such as "getData source", "getValue factor",
// "getRange target", "deleted target", "implementation REALn__REAL_REALn", "plugin NAME".
// Installed while it lives.
class CallRecorder : public zynhost::Observer {
 public:
  CallRecorder();
  ~CallRecorder() override;

  std::vector<std::string> calls() const;
  // Only the calls that start with prefix, without it: deleted("deleted ") gives names.
  std::vector<std::string> callsStartingWith(const std::string& prefix) const;
  void clear();

  void gotData(const zyn::ArrayParameter& parameter) override;
  void gotRange(const zyn::ArrayParameter& parameter) override;
  void gotValue(const zyn::ScalarParameter& parameter) override;
  void parameterDeleted(const zyn::Parameter& parameter) override;
  void sharedStringAllocated(const char* text) override;
  void implementationRemoved(const zyn::ZynString& name) override;
  void pluginRemoved(const zyn::ZynString& name) override;

 private:
  void record(std::string call);

  mutable std::mutex m_mutex;
  std::vector<std::string> m_calls;
};

// A kernel of one of the plugin's implementations, hosted by the stand-in host.
class Kernel : public zynhost::HostedKernel {
 public:
  explicit Kernel(const std::string& implementationName)
      : HostedKernel(implementation(implementationName)) {}
};

// Runs check in a child process, so that a check that ends with a fault (a touch of a guarded
// page, a loop that runs away) fails the current test instead of ending the test program; a
// failed expectation inside check fails it too.
void expectInChildProcess(const std::function<void()>& check);

// Bits of a double, to compare results exactly (NaN payloads and signed zeros included).
std::uint64_t bitsOf(double value);

}  // namespace zyntest
