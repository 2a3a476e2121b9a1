#include "PluginModules.h"

#include <algorithm>
#include <system_error>

#include "UserError.h"
#include "Wording.h"

namespace zynrun {
namespace {

namespace fs = std::filesystem;

// The module built beside the executable: ZYN_RUN_DEFAULT_MODULE is relative to its folder.
fs::path besideExecutable() {
  std::error_code error;
  const fs::path executable = fs::read_symlink("/proc/self/exe", error);
  if (error) {
    throw UserError("cannot find the zyn-run executable (/proc/self/exe): " + error.message() +
                    "; name the plugin module with --plugin");
  }
  return (executable.parent_path() / ZYN_RUN_DEFAULT_MODULE).lexically_normal();
}

// The *.so entries of folder, by name. Whether each is a module that can be loaded is for
// load() to find out: a broken link or a link loop there is an error, not a module to skip.
std::vector<fs::path> modulesIn(const fs::path& folder) {
  std::vector<fs::path> modules;
  std::error_code error;
  for (fs::directory_iterator entry(folder, error), end; !error && entry != end;
       entry.increment(error)) {
    if (entry->path().extension() != ".so") {
      continue;
    }
    std::error_code kindError;
    if (!entry->is_directory(kindError)) {
      modules.push_back(entry->path());
    }
  }
  if (error) {
    throw errorAt("ZYN_PLUGIN_PATH",
                  "cannot list folder " + pathExcerpt(folder.string()) + ": " + error.message());
  }
  std::sort(modules.begin(), modules.end());
  return modules;
}

std::vector<std::string> colonSeparated(const std::string& text) {
  std::vector<std::string> parts;
  std::size_t start = 0;
  while (start <= text.size()) {
    const std::size_t colon = std::min(text.find(':', start), text.size());
    if (colon > start) {
      parts.push_back(text.substr(start, colon - start));
    }
    start = colon + 1;
  }
  return parts;
}

}  // namespace

PluginModules::PluginModules(const std::vector<std::string>& pluginOptions,
                             const char* pluginPath) {
  for (const std::string& option : pluginOptions) {
    load(option, "--plugin");
  }
  const std::vector<std::string> listed =
      pluginPath != nullptr ? colonSeparated(pluginPath) : std::vector<std::string>();
  if (pluginOptions.empty()) {
    const fs::path beside = besideExecutable();
    if (fs::exists(beside) || listed.empty()) {
      load(beside, "the module beside zyn-run");
    }
  }
  for (const std::string& entry : listed) {
    std::error_code error;
    if (fs::is_directory(entry, error)) {
      for (const fs::path& module : modulesIn(entry)) {
        load(module, "ZYN_PLUGIN_PATH");
      }
    } else {
      load(entry, "ZYN_PLUGIN_PATH");
    }
  }
}

void PluginModules::load(const fs::path& path, const std::string& namedBy) {
  try {
    m_modules.load(path.string(), pathExcerpt(path.string()));
  } catch (const zynhost::ModuleRefused& refused) {
    throw errorAt(namedBy, refused.what());
  }
}

}  // namespace zynrun
