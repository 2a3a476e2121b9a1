// zyn-run, the command-line host of the zyn task plugins.
#include <fcntl.h>
#include <unistd.h>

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

// A standard descriptor that the caller closed (`>&-`) gets a read-only /dev/null, so that no
// file zyn-run opens takes its number: writes to it then fail as writes to a closed one do.
void occupyClosedStandardDescriptors() {
  for (int descriptor = 0; descriptor <= 2; ++descriptor) {
    if (::fcntl(descriptor, F_GETFD) < 0 && errno == EBADF) {
      const int opened = ::open("/dev/null", O_RDONLY);
      if (opened >= 0 && opened != descriptor) {
        ::dup2(opened, descriptor);
        ::close(opened);
      }
    }
  }
}

}  // namespace

int main(int argc, char** argv) {
  occupyClosedStandardDescriptors();
  return checkedOutput(zynrun::runCommandLine(argc, argv));
}
