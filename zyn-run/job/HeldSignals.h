// Holding the termination signals while a program changes files that must end up all old or all
// new. While a HeldSignals lives, SIGINT, SIGTERM, SIGHUP, SIGQUIT and SIGPIPE are recorded
// instead of ending the process (a signal the process ignored stays ignored), and SIGXFSZ is
// ignored, so that a write past the file size limit fails with EFBIG like any other write
// error. When it ends, the old dispositions come back and a recorded signal is raised again
// with its default action, so that the process ends by it as a shell expects. One lives at a
// time.
#pragma once

namespace zynrun {

class HeldSignals {
 public:
  HeldSignals();
  ~HeldSignals();
  HeldSignals(const HeldSignals&) = delete;
  HeldSignals& operator=(const HeldSignals&) = delete;

  // The first termination signal that arrived while held, or 0.
  static int arrived();
};

}  // namespace zynrun
