// Writing a finished run's summary to standard output while its outputs can still be undone:
// the whole text, or an error, never a wait on a stalled reader once a held signal has arrived.
#pragma once

#include <stdexcept>
#include <string_view>

namespace zynrun {

// "cannot write to standard output: REASON"; zyn-run reports it as it stands, exit status 1.
class StandardOutputError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Writes text to descriptor 1 in full. Throws a StandardOutputError when the system refuses a
// write, and a std::runtime_error when a held signal (HeldSignals) arrives before the text is
// out: a reader that does not read cannot hold the run.
void writeToStandardOutput(std::string_view text);

}  // namespace zynrun
