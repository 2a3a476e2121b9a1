// The thread count a run asks the host for. threads=0 in a call stands for the module's
// default: set_num_threads(), else ZYN_NUM_THREADS when the module was imported, else all cores.
#pragma once

namespace zynpy {

// threads as the host takes it, with 0 replaced by the default; throws ValueError for a
// negative count or one beyond the host's limit.
unsigned threadsFrom(long long threads);

// Sets what threads=0 means: n threads, or all cores for 0. Throws ValueError as threadsFrom.
void setDefaultThreads(long long threads);
// The threads a run with threads=0 uses: the default, capped at the cores.
unsigned defaultThreadCount();

// Sets the default from ZYN_NUM_THREADS when it is set; throws ValueError when it holds
// anything but a count from 0 to the host's limit.
void readThreadsFromEnvironment();

}  // namespace zynpy
