#include "PluginTest.h"

#include <cstring>
#include <stdexcept>

#include "zynhost/PluginRegistry.h"

namespace zyntest {

const char* pluginModulePath() { return ZYN_PLUGIN_MODULE; }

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

void PluginTest::SetUpTestSuite() { s_module.emplace(pluginModulePath()); }
void PluginTest::TearDownTestSuite() { s_module.reset(); }

CallRecorder::CallRecorder() { zynhost::setObserver(this); }
CallRecorder::~CallRecorder() { zynhost::setObserver(nullptr); }

std::vector<std::string> CallRecorder::calls() const {
  std::lock_guard lock(m_mutex);
  return m_calls;
}

std::vector<std::string> CallRecorder::callsStartingWith(const std::string& prefix) const {
  std::vector<std::string> matching;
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
  record(std::string("deleted ") + p.getName().c_str());
}
void CallRecorder::sharedStringAllocated(const char* text) {
  record(std::string("sharedString ") + text);
}
void CallRecorder::implementationRemoved(const zyn::ZynString& name) {
  record("implementation " + name);
}
void CallRecorder::pluginRemoved(const zyn::ZynString& name) { record("plugin " + name); }

Kernel::Kernel(const std::string& implementationName) {
  zyn::Task* task = implementation(implementationName).createTask(nullptr);
  auto* kernel = dynamic_cast<zyn::CpuKernel*>(task);
  if (kernel == nullptr) {
    throw std::runtime_error(implementationName + " did not create a CPU kernel");
  }
  m_kernel = kernel;
}

zyn::Parameter& Kernel::parameter(const char* name) const {
  zyn::Parameter* found = m_kernel->findParameter(name);
  if (found == nullptr) {
    throw std::runtime_error(std::string("kernel has no parameter ") + name);
  }
  return *found;
}

void Kernel::bindArray(const char* name, void* data, unsigned count) {
  parameter(name)._bind(data, count);
}

void Kernel::bindScalarAt(const char* name, void* address) { parameter(name)._bind(address, 1); }

void Kernel::setScalarBytes(const char* name, const void* value, std::size_t size) {
  auto* scalar = dynamic_cast<zyn::ScalarParameter*>(&parameter(name));
  if (scalar == nullptr) {
    throw std::runtime_error(std::string(name) + " is not a scalar parameter");
  }
  scalar->setValue(value, size);
}

std::uint64_t bitsOf(double value) {
  std::uint64_t bits;
  std::memcpy(&bits, &value, sizeof bits);
  return bits;
}

}  // namespace zyntest
