/*
 * Holds the default thread count and checks new counts before they are stored or used. The
 * environment may set it at import, setDefaultThreads() replaces it, and threadsFrom() falls back
 * on it when a call asks for 0.
 */
#include "Threads.h"

#include <pybind11/pybind11.h>

#include <cstdlib>
#include <optional>
#include <string>

#include "zynhost/DomainThreads.h"

namespace zynpy {

namespace py = pybind11;

namespace {

// 0: all cores. Read and written with the GIL held.
unsigned g_defaultThreads = 0;

unsigned checkedThreads(long long threads, const char* what) {
  // Checked while still a long long, so that a negative or huge count is reported as given instead
  // of wrapping in the cast.
  if (!zynhost::isThreadRequest(threads)) {
    throw py::value_error(std::string(what) + " is a count of threads from 0 (all cores) to " +
                          std::to_string(zynhost::kMaxRequestedThreads) + ", not " +
                          std::to_string(threads));
  }
  return static_cast<unsigned>(threads);
}

}  // namespace

unsigned threadsFrom(long long threads) {
  const unsigned requested = checkedThreads(threads, "threads");
  // The result may still be 0, when the default is 0 as well; the host then takes all cores.
  return requested == 0 ? g_defaultThreads : requested;
}

void setDefaultThreads(long long threads) {
  g_defaultThreads = checkedThreads(threads, "set_num_threads(n): n");
}

unsigned defaultThreadCount() { return zynhost::threadsFor(g_defaultThreads); }

void readThreadsFromEnvironment() {
  const char* text = std::getenv("ZYN_NUM_THREADS");
  if (text == nullptr) {
    return;
  }
  const std::optional<unsigned> threads = zynhost::threadRequestFrom(text);
  // Tests whether there is a count, not its value, as 0 is a valid setting.
  if (!threads) {
    throw py::value_error("ZYN_NUM_THREADS is a count of threads from 0 (all cores) to " +
                          std::to_string(zynhost::kMaxRequestedThreads) + ", not \"" +
                          std::string(text) + "\"");
  }
  g_defaultThreads = *threads;
}

}  // namespace zynpy
