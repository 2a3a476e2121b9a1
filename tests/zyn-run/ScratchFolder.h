// A fresh temporary folder for one test, removed with all it holds when the test ends: the
// program under test works in work(), and runProgram captures its output in root() beside it.
#pragma once

#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>

namespace zyntest {

class ScratchFolder {
 public:
  // The folder's name starts with prefix.
  explicit ScratchFolder(const std::string& prefix) {
    std::string pattern = (std::filesystem::temp_directory_path() / (prefix + "-XXXXXX")).string();
    if (mkdtemp(pattern.data()) == nullptr) {
      throw std::runtime_error("cannot make a temporary folder " + pattern);
    }
    m_root = pattern;
    std::filesystem::create_directory(work());
  }
  ~ScratchFolder() { std::filesystem::remove_all(m_root); }
  ScratchFolder(const ScratchFolder&) = delete;
  ScratchFolder& operator=(const ScratchFolder&) = delete;

  const std::filesystem::path& root() const { return m_root; }
  std::filesystem::path work() const { return m_root / "work"; }

  // Writes text, byte for byte, to the file name inside work().
  void write(const std::filesystem::path& name, const std::string& text) const {
    std::ofstream(work() / name, std::ios::binary) << text;
  }

 private:
  std::filesystem::path m_root;
};

}  // namespace zyntest
