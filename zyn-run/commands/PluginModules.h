// The plugin modules zyn-run loads: those named with --plugin or, without any, the module
// built beside the executable; then those that ZYN_PLUGIN_PATH lists (modules, or folders
// whose *.so files are modules). Each module is loaded once, however often it is named.
#pragma once

#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "zynhost/Module.h"

namespace zynrun {

class PluginModules {
 public:
  // Loads the modules; throws UserError for a module that is missing or fails to load.
  // pluginPath is the value of ZYN_PLUGIN_PATH, or null.
  PluginModules(const std::vector<std::string>& pluginOptions, const char* pluginPath);

 private:
  void load(const std::filesystem::path& path, const std::string& namedBy);

  std::set<std::filesystem::path> m_loaded;
  std::vector<zynhost::Module> m_modules;
};

}  // namespace zynrun
