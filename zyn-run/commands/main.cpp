// zyn-run, the command-line host of the zyn task plugins.
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <iostream>

#include "CommandLine.h"

namespace {

constexpr int kExitFailure = 1;

// Output that did not reach standard output (a full disk, a closed pipe) is a failure of the
// run, reported on standard error.
int checkedOutput(int status) {
  errno = 0;
  std::cout.flush();
  if (std::cout && std::fflush(stdout) == 0) {
    return status;
  }
  const int error = errno;
  std::cerr << "zyn-run: cannot write to standard output"
            << (error != 0 ? std::string(": ") + std::strerror(error) : std::string()) << std::endl;
  return status != 0 ? status : kExitFailure;
}

}  // namespace

int main(int argc, char** argv) { return checkedOutput(zynrun::runCommandLine(argc, argv)); }
