// Holding the signals that would end the process while a program changes files that must end up
// all old or all new. While a HeldSignals lives, every signal whose default action ends the
// process and that a handler can catch is recorded instead (a signal the process ignored stays
// ignored): SIGHUP, SIGINT, SIGQUIT, SIGPIPE, SIGALRM, SIGTERM, SIGUSR1, SIGUSR2, SIGPOLL,
// SIGPROF, SIGVTALRM, SIGXCPU, SIGSTKFLT, SIGPWR and the real-time signals. The signals that
// report a fault of the program itself (SIGSEGV, SIGBUS, SIGILL, SIGFPE, SIGABRT, SIGTRAP and
// SIGSYS) keep their action. SIGXFSZ is ignored, so that a write past the file size limit fails
// with EFBIG like any other write error. A recorded signal interrupts a blocking call of the
// thread that made the HeldSignals (it fails with EINTR), wherever the signal was delivered.
// When it ends, the old dispositions come back and a recorded signal is raised again with its
// default action, so that the process ends by it as a shell expects. One lives at a time.
#pragma once

#include <span>

namespace zynrun {

class HeldSignals {
 public:
  HeldSignals();
  ~HeldSignals();
  HeldSignals(const HeldSignals&) = delete;
  HeldSignals& operator=(const HeldSignals&) = delete;

  // The first signal that arrived while held, or 0.
  static int arrived();
  // The signals held.
  static std::span<const int> held();
};

}  // namespace zynrun
