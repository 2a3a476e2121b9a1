// A plugin module loaded with dlopen. Loading runs the module's static initialisation, which
// registers its plugins; closing the last handle unloads it and removes them again.
#pragma once

#include <string>

#include "zyn/Export.h"

namespace zynhost {

// Initialises APR once per process; every module load calls it first, as plugins count
// references with APR's atomics.
ZYN_CORE_API void initializeHost();

class ZYN_CORE_API Module {
 public:
  // Loads the module at path; throws std::runtime_error with the loader's message on failure.
  explicit Module(const std::string& path);
  ~Module();
  Module(Module&& other) noexcept;
  Module& operator=(Module&& other) noexcept;
  Module(const Module&) = delete;
  Module& operator=(const Module&) = delete;

  const std::string& path() const { return m_path; }
  // Unloads now; later calls do nothing.
  void close();

 private:
  std::string m_path;
  void* m_handle = nullptr;
};

}  // namespace zynhost
