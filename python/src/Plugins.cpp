/*
 * Keeps one process-wide set of plugin modules and resolves implementation names against what is
 * registered. At import a path is chosen from the environment or the host library's directory and
 * handed to loadModule, which loads without the GIL and raises Python errors only once it holds
 * the GIL again. Name lookup asks the registry, not the set; the set supplies just the module
 * count for the error text.
 */
#include "Plugins.h"

#include <dlfcn.h>
#include <pybind11/pybind11.h>

#include <cstdlib>
#include <filesystem>
#include <optional>

#include "zynhost/ModuleSet.h"
#include "zynhost/PluginRegistry.h"

namespace zynpy {

namespace py = pybind11;
namespace fs = std::filesystem;

namespace {

// Never destroyed, so that no module is unloaded under a kernel that still runs its code.
zynhost::ModuleSet& modules() {
  static auto* loaded = new zynhost::ModuleSet();
  return *loaded;
}

}  // namespace

std::string defaultModulePath() {
  Dl_info host{};
  // The address of a function in the host library tells dladdr which file that library was loaded
  // from. It returns 0 on failure, and then the bare file name is used.
  if (dladdr(reinterpret_cast<void*>(&zynhost::findPlugin), &host) == 0 ||
      host.dli_fname == nullptr) {
    return ZYN_PLUGIN_FILE_NAME;
  }
  return (fs::path(host.dli_fname).parent_path() / ZYN_PLUGIN_FILE_NAME).string();
}

void loadModule(const std::string& path) {
  // Carries a refusal out of the block below: setting a Python error needs the GIL, which is back
  // only after release is destroyed.
  std::optional<zynhost::ModuleRefused> refused;
  {
    const py::gil_scoped_release release;
    try {
      modules().load(path);
    } catch (const zynhost::ModuleRefused& refusal) {
      refused.emplace(refusal);
    }
  }
  if (refused && refused->reason() == zynhost::ModuleRefused::Reason::LoadFailed) {
    PyErr_SetString(PyExc_OSError, refused->what());
    throw py::error_already_set();
  }
  if (refused) {
    throw py::value_error(refused->what());
  }
}

void loadPluginModules() {
  const char* chosen = std::getenv("ZYNAXPY_PLUGIN");
  if (chosen != nullptr) {
    // An explicit choice has no fallback: if it fails to load, the exception leaves here and the
    // default module is not tried.
    loadModule(chosen);
    return;
  }
  const std::string beside = defaultModulePath();
  if (fs::exists(beside)) {
    loadModule(beside);
  }
}

std::vector<std::string> loadedModules() { return modules().paths(); }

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
