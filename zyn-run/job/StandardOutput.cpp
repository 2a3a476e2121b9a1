#include "StandardOutput.h"

#include <limits.h>
#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <string>

#include "HeldSignals.h"

namespace zynrun {
namespace {

// How long one wait for a stalled reader lasts before held signals are looked at again, in
// case one was delivered just before the wait began.
constexpr int kWaitMilliseconds = 100;

[[noreturn]] void fail(int error) {
  throw StandardOutputError(std::string("cannot write to standard output: ") +
                            std::strerror(error));
}

}  // namespace

void writeToStandardOutput(std::string_view text) {
  while (!text.empty()) {
    if (HeldSignals::arrived() != 0) {
      throw std::runtime_error("stopped by a signal");
    }
    pollfd out{STDOUT_FILENO, POLLOUT, 0};
    const int ready = ::poll(&out, 1, kWaitMilliseconds);
    if (ready < 0 && errno != EINTR) {
      fail(errno);
    }
    if (ready <= 0) {
      continue;
    }
    // A pipe that polls writable takes PIPE_BUF bytes without blocking.
    const ssize_t written =
        ::write(STDOUT_FILENO, text.data(), std::min(text.size(), std::size_t{PIPE_BUF}));
    if (written < 0 && (errno == EINTR || errno == EAGAIN)) {
      continue;
    }
    if (written <= 0) {
      fail(written < 0 ? errno : EIO);
    }
    text.remove_prefix(static_cast<std::size_t>(written));
  }
}

}  // namespace zynrun
