// Test hooks of the stand-in host: watch the calls that kernels make into the host, and make a
// chosen host operation fail. Only the test build of the host library has them (the target
// zyn::core_test_hooks, never installed); the shipped one reports nothing and never fails on
// purpose.
#pragma once

// Defined by the test build for itself and its users; the host's own sources reach the failure
// points through its HookState.h, which the shipped build compiles to nothing.
#ifndef ZYNHOST_TEST_HOOKS
#error "zynhost/Hooks.h needs the test build of the host library, zyn::core_test_hooks"
#endif

#include <stdexcept>

#include "zyn/Export.h"
#include "zyn/Parameter.h"
#include "zyn/ZynString.h"
#include "zynhost/FailurePoints.h"

namespace zynhost {

// Receives a call for each watched host operation; the default does nothing. Calls may come
// from any thread that creates, runs or destroys a kernel.
class ZYN_CORE_API Observer {
 public:
  virtual ~Observer();
  virtual void gotData(const zyn::ArrayParameter& parameter);
  virtual void gotRange(const zyn::ArrayParameter& parameter);
  virtual void gotValue(const zyn::ScalarParameter& parameter);
  virtual void parameterDeleted(const zyn::Parameter& parameter);
  // The last step of destroying a counted object: its Referenced base is destroyed.
  virtual void referencedDestroyed(const zyn::Referenced* object);
  // Storage for a counted object handed out by Referenced::operator new, and handed back to
  // Referenced::operator delete.
  virtual void storageAllocated(const void* storage);
  virtual void storageReturned(const void* storage);
  // Each call of Name::allocateSharedString, before it looks the text up.
  virtual void sharedStringRequested(const char* text);
  virtual void sharedStringAllocated(const char* text);
  // Each call of zynData::getOrCreateType.
  virtual void typeRequested(const zyn::ZynString& name);
  virtual void implementationRemoved(const zyn::ZynString& name);
  virtual void pluginRemoved(const zyn::ZynString& name);
};

// Installs observer (null for none); the caller keeps it alive while installed.
ZYN_CORE_API void setObserver(Observer* observer);

// Thrown by an operation made to fail.
class ZYN_CORE_API InjectedFailure : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
  ~InjectedFailure() override;
};

// Makes the n-th following call of operation throw InjectedFailure (1: the next one), once.
// n = 0 cancels.
ZYN_CORE_API void failAt(Operation operation, unsigned n);
// Throws InjectedFailure if this call of operation was chosen to fail.
ZYN_CORE_API void checkInjectedFailure(Operation operation);

}  // namespace zynhost
