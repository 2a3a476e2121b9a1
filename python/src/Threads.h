// The thread count a run asks the host for. threads=0 stands for the module's default
// everywhere: set_num_threads(n), else ZYN_NUM_THREADS when the module was imported, else all
// cores.
#pragma once

#include <pybind11/pybind11.h>

namespace zynpy {

// threads, an int (any size; not a bool) from 0 to the host's limit, as the host takes it, with
// 0 replaced by the default. Throws TypeError for anything but an integer and ValueError,
// giving the range, for one outside it.
unsigned threadsFrom(const pybind11::handle& threads);

// Sets what threads=0 means: n threads, or for 0 the default the module was imported with.
// Throws as threadsFrom does.
void setDefaultThreads(const pybind11::handle& threads);
// The threads a run with threads=0 uses: the default, capped at the cores.
unsigned defaultThreadCount();

// Takes the default from ZYN_NUM_THREADS when it is set. Anything but a count from 0 to the
// host's limit is a RuntimeWarning naming the variable, and the default stays all cores.
void readThreadsFromEnvironment();

}  // namespace zynpy
