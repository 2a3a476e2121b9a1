// Runs a program as a child process in a given folder and collects what it prints, for tests
// that drive zyn-run as a user would.
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace zyntest {

struct Outcome {
  int status;  // the exit status, or 128 + the signal that ended the program
  std::string out;
  std::string err;
};

// Runs program with args in folder, with standard input empty. The child gets this process's
// environment without ZYN_PLUGIN_PATH, or with ZYN_PLUGIN_PATH set to pluginPath when given.
// Standard output and error go through files in captureFolder. A program still running after
// ten minutes is killed (status 128 + SIGKILL).
Outcome runProgram(const std::filesystem::path& program, const std::vector<std::string>& args,
                   const std::filesystem::path& folder, const std::filesystem::path& captureFolder,
                   const std::optional<std::string>& pluginPath = std::nullopt);

// A program started by startProgram, not yet waited for.
struct StartedProgram {
  pid_t pid;
  std::filesystem::path captureFolder;
};

// Starts program as runProgram does, with the variables in environment ("NAME=VALUE") added to
// the child's environment, and returns at once.
StartedProgram startProgram(const std::filesystem::path& program,
                            const std::vector<std::string>& args,
                            const std::filesystem::path& folder,
                            const std::filesystem::path& captureFolder,
                            const std::vector<std::string>& environment);
// Waits at most seconds for the program to end and returns what it did; a program still running
// then is killed, and its status is 128 + SIGKILL.
Outcome finishProgram(const StartedProgram& started, double seconds);

// The lines of text, as a program printed it: its count of line breaks.
std::size_t lineCount(const std::string& text);

// The whole content of the file at path.
std::string fileText(const std::filesystem::path& path);

}  // namespace zyntest
