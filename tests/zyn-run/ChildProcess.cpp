/*
 * Redirects a child's standard output and error into two files, polls until the child ends or its
 * time is up, and then reads the files back. Running a program in one go is starting it and
 * finishing it with a fixed time limit, so both ways share the same spawning and waiting code. The
 * two file names are fixed, so programs that run at the same time need different capture folders.
 */
#include "ChildProcess.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstring>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <thread>
#include <utility>

extern char** environ;

namespace zyntest {
namespace {

// The equals sign belongs to the prefix, so only this exact name matches: a variable such as
// ZYN_PLUGIN_PATH_X=1 still reaches the child.
constexpr std::string_view kPluginPathVariable = "ZYN_PLUGIN_PATH=";

// A program that runProgram waits for longer than this is stuck: it is killed.
constexpr double kLongestRun = 600;

// With no pluginPath the variable is absent from the child; an empty string sets it to an empty
// value, which is a different case.
std::vector<std::string> childEnvironment(const std::optional<std::string>& pluginPath) {
  std::vector<std::string> variables;
  for (char** variable = environ; *variable != nullptr; ++variable) {
    if (!std::string_view(*variable).starts_with(kPluginPathVariable)) {
      variables.emplace_back(*variable);
    }
  }
  if (pluginPath) {
    variables.push_back(std::string(kPluginPathVariable) + *pluginPath);
  }
  return variables;
}

// The result points into the strings of texts, so texts must outlive it and stay unchanged while
// it is used. The null pointer at the end is how posix_spawn finds the end of both lists.
std::vector<char*> pointers(std::vector<std::string>& texts) {
  std::vector<char*> result;
  for (std::string& text : texts) {
    result.push_back(text.data());
  }
  result.push_back(nullptr);
  return result;
}

}  // namespace

std::size_t lineCount(const std::string& text) {
  return static_cast<std::size_t>(std::count(text.begin(), text.end(), '\n'));
}

// A file that cannot be opened gives an empty string, not an error.
std::string fileText(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

namespace {

pid_t spawn(const std::filesystem::path& program, const std::vector<std::string>& args,
            const std::filesystem::path& folder, const std::filesystem::path& captureFolder,
            std::vector<std::string> environment) {
  const std::string outPath = (captureFolder / "stdout").string();
  const std::string errPath = (captureFolder / "stderr").string();
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  // File actions run in the order they were added. The capture files are opened before the change
  // of folder, so a relative captureFolder is resolved from this process's folder.
  posix_spawn_file_actions_addopen(&actions, 1, outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                   0644);
  posix_spawn_file_actions_addopen(&actions, 2, errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                   0644);
  posix_spawn_file_actions_addchdir_np(&actions, folder.c_str());

  std::vector<std::string> argv = {program.string()};
  argv.insert(argv.end(), args.begin(), args.end());
  pid_t child = 0;
  // The vectors that pointers() returns are temporaries that live until the end of this whole
  // expression, which covers the call. The result is the error number itself; errno is not
  // consulted.
  const int error = posix_spawn(&child, argv.front().c_str(), &actions, nullptr,
                                pointers(argv).data(), pointers(environment).data());
  posix_spawn_file_actions_destroy(&actions);
  if (error != 0) {
    throw std::runtime_error("cannot start " + program.string() + ": " + std::strerror(error));
  }
  return child;
}

Outcome outcomeOf(int status, const std::filesystem::path& captureFolder) {
  // An exit with 3 gives 3; an end by SIGKILL, signal 9, gives 128 + 9 = 137.
  const int exitStatus = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  return {exitStatus, fileText(captureFolder / "stdout"), fileText(captureFolder / "stderr")};
}

}  // namespace

Outcome runProgram(const std::filesystem::path& program, const std::vector<std::string>& args,
                   const std::filesystem::path& folder, const std::filesystem::path& captureFolder,
                   const std::optional<std::string>& pluginPath) {
  const StartedProgram started{
      spawn(program, args, folder, captureFolder, childEnvironment(pluginPath)), captureFolder};
  return finishProgram(started, kLongestRun);
}

StartedProgram startProgram(const std::filesystem::path& program,
                            const std::vector<std::string>& args,
                            const std::filesystem::path& folder,
                            const std::filesystem::path& captureFolder,
                            const std::vector<std::string>& environment) {
  std::vector<std::string> variables = childEnvironment(std::nullopt);
  variables.insert(variables.end(), environment.begin(), environment.end());
  return {spawn(program, args, folder, captureFolder, std::move(variables)), captureFolder};
}

// Call this once for each started program: the wait that succeeds reaps the child, and its pid
// means nothing afterwards.
Outcome finishProgram(const StartedProgram& started, double seconds) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
  int status = 0;
  // With WNOHANG, waitpid returns 0 as long as the child is still running.
  while (waitpid(started.pid, &status, WNOHANG) == 0) {
    if (std::chrono::steady_clock::now() > end) {
      kill(started.pid, SIGKILL);
      // This wait blocks until the killed child is reaped. If the program ended by itself just
      // before the kill, its own status is what arrives here.
      waitpid(started.pid, &status, 0);
      break;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return outcomeOf(status, started.captureFolder);
}

}  // namespace zyntest
