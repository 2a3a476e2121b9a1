// The whole content of a file, read at once.
#pragma once

#include <filesystem>
#include <stdexcept>
#include <string>

namespace zynrun {

// Throws std::runtime_error with the system's reason ("No such file or directory") when the
// file cannot be read.
std::string fileBytes(const std::filesystem::path& path);

}  // namespace zynrun
