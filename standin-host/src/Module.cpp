/*
 * Loads a plugin library for the lifetime of a Module, after making sure APR is initialised. A
 * Module owns its handle alone: moving passes it on and leaves null behind, which close() skips.
 */
#include "zynhost/Module.h"

#include <apr_general.h>
#include <dlfcn.h>

#include <cstdlib>
#include <mutex>
#include <stdexcept>
#include <utility>

namespace zynhost {

void initializeHost() {
  static std::once_flag once;
  std::call_once(once, [] {
    if (apr_initialize() != APR_SUCCESS) {
      // An exception leaves the once_flag unset, so the next call tries again.
      throw std::runtime_error("cannot initialise APR");
    }
    std::atexit(apr_terminate);
  });
}

Module::Module(const std::string& path) : m_path(path) {
  initializeHost();
  // RTLD_NOW makes unresolved symbols fail here rather than at a first call inside a kernel.
  m_handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (m_handle == nullptr) {
    const char* reason = dlerror();
    throw std::runtime_error("cannot load plugin module " + path + ": " +
                             (reason != nullptr ? reason : "unknown error"));
  }
}

Module::~Module() { close(); }

Module::Module(Module&& other) noexcept
    : m_path(std::move(other.m_path)), m_handle(std::exchange(other.m_handle, nullptr)) {}

Module& Module::operator=(Module&& other) noexcept {
  if (this != &other) {
    close();
    m_path = std::move(other.m_path);
    m_handle = std::exchange(other.m_handle, nullptr);
  }
  return *this;
}

void Module::close() {
  if (m_handle != nullptr) {
    dlclose(std::exchange(m_handle, nullptr));
  }
}

}  // namespace zynhost
