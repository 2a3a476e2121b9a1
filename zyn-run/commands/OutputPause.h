// The watcher that zyn-run gives writeOutputs. In zyn-run it is empty. In zyn-run-paused, the
// build that the tests of signals use, ZYN_RUN_PAUSE_AFTER="written:N" or "renamed:N" makes the
// run stop after the N-th output's temporary file is complete or after it is in place, create
// the file ZYN_RUN_PAUSED_FILE names and wait (twenty seconds at most) for a held signal or for
// that file to be removed, which lets the run go on. There, too, ZYN_RUN_FAIL_WORKER_START=N
// makes the N-th start of a worker thread of the host fail (zynhost::failAt), as a system that
// has no thread to spare does.
#pragma once

#include "OutputFiles.h"

namespace zynrun {

OutputWatcher outputPause();

}  // namespace zynrun
