// The plugin modules a host has loaded, each by its canonical path and once however often it is
// named. Only a regular file is handed to the loader: a pipe or a device would block it or make
// it read without end, and a folder means nothing to it. Modules stay loaded while the set lives.
#pragma once

#include <mutex>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "zyn/Export.h"
#include "zynhost/Module.h"

namespace zynhost {

// Why a module was not loaded, with the message for people.
class ZYN_CORE_API ModuleRefused : public std::runtime_error {
 public:
  enum class Reason {
    Missing,     // the path leads to nothing (or cannot be followed)
    NotAFile,    // it leads to something other than a regular file
    LoadFailed,  // the loader refused the file
  };
  ModuleRefused(Reason reason, const std::string& message);
  ~ModuleRefused() override;
  Reason reason() const { return m_reason; }

 private:
  Reason m_reason;
};

class ZYN_CORE_API ModuleSet {
 public:
  // Loads the module at path unless the file it leads to is loaded already; returns true if it
  // loaded it now. shown is the path as messages give it (path itself when empty). Throws
  // ModuleRefused: "cannot find plugin module PATH: REASON", "plugin module PATH is not a
  // regular file", or the loader's message. Safe to call from several threads.
  bool load(const std::string& path, std::string_view shown = {});
  // The canonical paths of the loaded modules, in load order.
  std::vector<std::string> paths() const;
  std::size_t size() const;

 private:
  mutable std::mutex m_mutex;
  std::vector<Module> m_modules;
};

}  // namespace zynhost
