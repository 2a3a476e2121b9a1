#include "Plugins.h"

#include <dlfcn.h>
#include <pybind11/pybind11.h>

#include <filesystem>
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

void loadModule(const std::string& path) {
  std::error_code error;
  const fs::path canonical = fs::canonical(path, error);
  if (error) {
    throw py::value_error("cannot find plugin module " + path + ": " + error.message());
  }
  for (const zynhost::Module& module : modules()) {
    if (module.path() == canonical.string()) {
      return;
    }
  }
  try {
    modules().emplace_back(canonical.string());
  } catch (const std::runtime_error& failure) {
    PyErr_SetString(PyExc_OSError, failure.what());
    throw py::error_already_set();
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
  const std::vector<zyn::AbstractTaskPluginImplementation*> found =
      zynhost::findImplementations(name);
  if (found.empty()) {
    throw py::value_error("unknown implementation \"" + name +
                          "\"; implementations() lists those of the loaded modules (" +
                          std::to_string(modules().size()) + " loaded)");
  }
  if (found.size() > 1) {
    const std::vector<std::string> names = zynhost::distinctQualifiedNames(found);
    if (names.size() < found.size()) {
      throw py::value_error("implementation \"" + name + "\" is registered " +
                            std::to_string(found.size()) +
                            " times, by modules that register the same plugin; load only one");
    }
    std::string list;
    for (const std::string& each : names) {
      list += (list.empty() ? "" : ", ") + each;
    }
    throw py::value_error("implementation \"" + name + "\" is ambiguous (" + list +
                          "); name it as PLUGIN/NAME");
  }
  return *found.front();
}

}  // namespace zynpy
