/*
 * Loads plugin modules and keeps them, each file once, turning failures into a ModuleRefused that
 * carries a reason. Paths are made canonical before they are compared, so a symbolic link or a
 * relative spelling counts as the same file. The list of modules is read and changed under one
 * mutex.
 */
#include "zynhost/ModuleSet.h"

#include <algorithm>
#include <filesystem>
#include <system_error>

namespace zynhost {

namespace fs = std::filesystem;

ModuleRefused::ModuleRefused(Reason reason, const std::string& message)
    : std::runtime_error(message), m_reason(reason) {}
ModuleRefused::~ModuleRefused() = default;

// Returns false if the file was loaded before. shown, if not empty, stands for path in the Missing
// and NotAFile messages; LoadFailed passes on the loader's own text.
bool ModuleSet::load(const std::string& path, std::string_view shown) {
  const std::string named = shown.empty() ? path : std::string(shown);
  std::error_code error;
  const fs::path canonical = fs::canonical(path, error);
  if (error) {
    throw ModuleRefused(ModuleRefused::Reason::Missing,
                        "cannot find plugin module " + named + ": " + error.message());
  }
  // With an error code the call does not throw; a failed status query gives false and is refused
  // as NotAFile too.
  if (!fs::is_regular_file(canonical, error)) {
    throw ModuleRefused(ModuleRefused::Reason::NotAFile,
                        "plugin module " + named + " is not a regular file");
  }
  // Held while loading, so that two threads naming one file load it once.
  const std::lock_guard lock(m_mutex);
  if (std::any_of(m_modules.begin(), m_modules.end(),
                  [&](const Module& module) { return module.path() == canonical.string(); })) {
    return false;
  }
  try {
    m_modules.emplace_back(canonical.string());
  } catch (const std::runtime_error& failure) {
    throw ModuleRefused(ModuleRefused::Reason::LoadFailed, failure.what());
  }
  return true;
}

std::vector<std::string> ModuleSet::paths() const {
  const std::lock_guard lock(m_mutex);
  std::vector<std::string> loaded;
  for (const Module& module : m_modules) {
    loaded.push_back(module.path());
  }
  return loaded;
}

std::size_t ModuleSet::size() const {
  const std::lock_guard lock(m_mutex);
  return m_modules.size();
}

}  // namespace zynhost
