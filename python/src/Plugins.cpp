#include "Plugins.h"

#include <dlfcn.h>
#include <pybind11/pybind11.h>

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <system_error>

#include "zynhost/Module.h"
#include "zynhost/PluginRegistry.h"

namespace zynpy {

namespace py = pybind11;
namespace fs = std::filesystem;

namespace {

// Never destroyed, so that no module is unloaded under a kernel that still runs its code.
std::vector<zynhost::Module>& modules() {
  static auto* loaded = new std::vector<zynhost::Module>();
  return *loaded;
}

}  // namespace

std::string defaultModulePath() {
  Dl_info host{};
  if (dladdr(reinterpret_cast<void*>(&zynhost::findPlugin), &host) == 0 ||
      host.dli_fname == nullptr) {
    return ZYN_PLUGIN_FILE_NAME;
  }
  return (fs::path(host.dli_fname).parent_path() / ZYN_PLUGIN_FILE_NAME).string();
}

namespace {

bool isLoaded(const std::string& path) {
  for (const zynhost::Module& module : modules()) {
    if (module.path() == path) {
      return true;
    }
  }
  return false;
}

}  // namespace

void loadModule(const std::string& path) {
  std::error_code error;
  const fs::path canonical = fs::canonical(path, error);
  if (error) {
    throw py::value_error("cannot find plugin module " + path + ": " + error.message());
  }
  // A pipe, device or folder would block the loader or make no sense to it.
  if (!fs::is_regular_file(canonical, error)) {
    throw py::value_error("plugin module " + path + " is not a regular file");
  }
  if (isLoaded(canonical.string())) {
    return;
  }
  std::optional<zynhost::Module> module;
  std::string failure;
  {
    const py::gil_scoped_release release;
    try {
      module.emplace(canonical.string());
    } catch (const std::runtime_error& refused) {
      failure = refused.what();
    }
  }
  if (!module) {
    PyErr_SetString(PyExc_OSError, failure.c_str());
    throw py::error_already_set();
  }
  // Another thread may have loaded the same module meanwhile; the loader counts both.
  if (!isLoaded(canonical.string())) {
    modules().push_back(std::move(*module));
  }
}

void loadPluginModules() {
  const char* chosen = std::getenv("ZYNAXPY_PLUGIN");
  if (chosen != nullptr) {
    loadModule(chosen);
    return;
  }
  const std::string beside = defaultModulePath();
  if (fs::exists(beside)) {
    loadModule(beside);
  }
}

std::vector<std::string> loadedModules() {
  std::vector<std::string> paths;
  for (const zynhost::Module& module : modules()) {
    paths.push_back(module.path());
  }
  return paths;
}

zyn::AbstractTaskPluginImplementation& findImplementation(const std::string& name) {
  using Outcome = zynhost::ImplementationLookup::Outcome;
  const zynhost::ImplementationLookup lookup = zynhost::lookUpImplementation(name);
  if (lookup.implementation == nullptr) {
    const std::string help = lookup.outcome == Outcome::Unknown
                                 ? "; implementations() lists those of the loaded modules (" +
                                       std::to_string(modules().size()) + " loaded)"
                             : lookup.outcome == Outcome::RegisteredTwice
                                 ? "; load only one"
                                 : "; name it as PLUGIN/NAME";
    throw py::value_error(lookup.whyNotFound("\"" + name + "\"") + help);
  }
  return *lookup.implementation;
}

}  // namespace zynpy
