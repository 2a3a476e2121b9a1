// The plugin modules zyn-run loads: those named with --plugin or, without any, the module
// built beside the executable; then those that ZYN_PLUGIN_PATH lists (modules, or folders
// whose *.so files are modules). Each module is loaded once, however often it is named
// (zynhost::ModuleSet).
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "zynhost/ModuleSet.h"

namespace zynrun {

class PluginModules {
 public:
  // Loads the modules; throws UserError for a module that is missing or fails to load.
  // pluginPath is the value of ZYN_PLUGIN_PATH, or null.
  PluginModules(const std::vector<std::string>& pluginOptions, const char* pluginPath);

 private:
  void load(const std::filesystem::path& path, const std::string& namedBy);

  zynhost::ModuleSet m_modules;
};

}  // namespace zynrun
