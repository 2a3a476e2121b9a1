/*
 * Connects the tests to the loaded plugin module and records what its kernels ask of the host.
 * PluginTest must have loaded the module before axpyPlugin and implementation can find anything;
 * both throw on a failed lookup, so callers get a usable reference. CallRecorder receives the
 * host's callbacks and turns them into text lines behind one mutex.
 */
#include "PluginTest.h"

#include <cstdlib>
#include <cstring>
#include <stdexcept>

#include "zynhost/PluginRegistry.h"

namespace zyntest {

const char* pluginModulePath() {
  const char* chosen = std::getenv("ZYN_TEST_PLUGIN");
  return chosen != nullptr ? chosen : ZYN_PLUGIN_MODULE;
}

zyn::TaskPlugin& axpyPlugin() {
  zyn::TaskPlugin* plugin = zynhost::findPlugin("Math.BLAS.AXPY");
  if (plugin == nullptr) {
    throw std::runtime_error("plugin Math.BLAS.AXPY is not registered");
  }
  return *plugin;
}

zyn::AbstractTaskPluginImplementation& implementation(const std::string& name) {
  zyn::AbstractTaskPluginImplementation* found = axpyPlugin().findImplementation(name);
  if (found == nullptr) {
    throw std::runtime_error("no implementation " + name);
  }
  return *found;
}

std::optional<zynhost::Module> PluginTest::s_module;

// Runs once per suite, so the tests of a suite share one loaded module.
void PluginTest::SetUpTestSuite() { s_module.emplace(pluginModulePath()); }
void PluginTest::TearDownTestSuite() { s_module.reset(); }

CallRecorder::CallRecorder() { zynhost::setObserver(this); }
// Leaves no observer installed, not an earlier one, so recorders should not be nested.
CallRecorder::~CallRecorder() { zynhost::setObserver(nullptr); }

std::vector<std::string> CallRecorder::calls() const {
  std::lock_guard lock(m_mutex);
  return m_calls;
}

std::vector<std::string> CallRecorder::callsStartingWith(const std::string& prefix) const {
  std::vector<std::string> matching;
  // Filters a copy from calls(), which takes the lock itself; holding the non-recursive mutex here
  // as well would deadlock. With the prefix "deleted ", the line "deleted target" gives "target".
  for (const std::string& call : calls()) {
    if (call.starts_with(prefix)) {
      matching.push_back(call.substr(prefix.size()));
    }
  }
  return matching;
}

void CallRecorder::clear() {
  std::lock_guard lock(m_mutex);
  m_calls.clear();
}

void CallRecorder::record(std::string call) {
  std::lock_guard lock(m_mutex);
  m_calls.push_back(std::move(call));
}

void CallRecorder::gotData(const zyn::ArrayParameter& p) {
  record(std::string("getData ") + p.getName().c_str());
}
void CallRecorder::gotRange(const zyn::ArrayParameter& p) {
  record(std::string("getRange ") + p.getName().c_str());
}
void CallRecorder::gotValue(const zyn::ScalarParameter& p) {
  record(std::string("getValue ") + p.getName().c_str());
}
void CallRecorder::parameterDeleted(const zyn::Parameter& p) {
  // The name is copied into the line, so the record does not depend on the parameter afterwards.
  record(std::string("deleted ") + p.getName().c_str());
}
void CallRecorder::sharedStringAllocated(const char* text) {
  record(std::string("sharedString ") + text);
}
void CallRecorder::implementationRemoved(const zyn::ZynString& name) {
  record("implementation " + name);
}
void CallRecorder::pluginRemoved(const zyn::ZynString& name) { record("plugin " + name); }

void expectInChildProcess(const std::function<void()>& check) {
  // In this style the child starts the test program anew and runs the test again up to this check,
  // so code before it is executed twice.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        check();
        std::_Exit(::testing::Test::HasFailure() ? 1 : 0);
      },
      ::testing::ExitedWithCode(0), "");
}

std::uint64_t bitsOf(double value) {
  std::uint64_t bits;
  // Copying the bytes keeps what == would lose: it treats 0.0 and -0.0 as equal and a NaN as
  // unequal to itself.
  std::memcpy(&bits, &value, sizeof bits);
  return bits;
}

}  // namespace zyntest
