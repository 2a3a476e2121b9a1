/*
 * Turns a Python thread argument into a checked count and keeps two module-wide numbers: the
 * default in force and the one taken at import. Arguments from Python pass through one checker; a
 * 0 is then replaced by the default in force or, when the default itself is being set, by the
 * imported one. Reading the environment overwrites both numbers, so it belongs before the first
 * call that sets a default.
 */
#include "Threads.h"

#include <cstdlib>
#include <optional>
#include <string>

#include "ElementLayout.h"
#include "Refusals.h"
#include "zynhost/DomainThreads.h"

namespace zynpy {

namespace py = pybind11;

namespace {

// 0: all cores. Read and written with the GIL held.
unsigned g_importedDefault = 0;
unsigned g_defaultThreads = 0;

std::string rangeText() {
  return "a count of threads from 0 (the default) to " +
         std::to_string(zynhost::kMaxRequestedThreads);
}

unsigned checkedThreads(const py::handle& threads, const char* what) {
  // PyIndex_Check accepts a bool, since bool is a subclass of int, so the second test is needed to
  // turn such values away.
  if (!PyIndex_Check(threads.ptr()) || refusedAsNumber(threads) != nullptr) {
    throw py::type_error(std::string(what) + " is " + rangeText() + ", not a " +
                         typeNameOf(threads));
  }
  int overflow = 0;
  long long count = 0;
  // An exact int is read without running Python code; a subclass of int or a NumPy integer goes
  // through __index__.
  if (PyLong_CheckExact(threads.ptr())) {
    count = PyLong_AsLongLongAndOverflow(threads.ptr(), &overflow);
  } else {
    // May run Python code (__index__); callers check their arrays afterwards.
    const auto integer = py::reinterpret_steal<py::object>(PyNumber_Index(threads.ptr()));
    if (!integer) {
      throw py::error_already_set();
    }
    count = PyLong_AsLongLongAndOverflow(integer.ptr(), &overflow);
  }
  // An int too large for long long sets overflow instead of raising, so 2**70 gets the same
  // ValueError as -1 or 1025.
  if (overflow != 0 || !zynhost::isThreadRequest(count)) {
    throw py::value_error(std::string(what) + " is " + rangeText() + ", not " + textOf(threads));
  }
  return static_cast<unsigned>(count);
}

}  // namespace

unsigned threadsFrom(const py::handle& threads) {
  const unsigned requested = checkedThreads(threads, "threads");
  // The result can still be 0, when the default is 0; the host takes that as all cores.
  return requested == 0 ? g_defaultThreads : requested;
}

void setDefaultThreads(const py::handle& threads) {
  // The check comes before the assignment, so a refused value leaves the default as it was.
  const unsigned requested = checkedThreads(threads, "set_num_threads(n): n");
  g_defaultThreads = requested == 0 ? g_importedDefault : requested;
}

// With a default of 8 on a machine with 4 cores this gives 4, while the stored default stays 8.
unsigned defaultThreadCount() { return zynhost::threadsFor(g_defaultThreads); }

void readThreadsFromEnvironment() {
  const char* text = std::getenv("ZYN_NUM_THREADS");
  if (text == nullptr) {
    return;
  }
  const std::optional<unsigned> threads = zynhost::threadRequestFrom(text);
  if (!threads) {
    const std::string warning = "ZYN_NUM_THREADS is " + rangeText() + ", not \"" +
                                std::string(text) + "\": using all cores";
    // A nonzero result means that a warnings filter turned the warning into an exception, which is
    // already set and has to be passed on.
    if (PyErr_WarnEx(PyExc_RuntimeWarning, warning.c_str(), 1) != 0) {
      throw py::error_already_set();
    }
    return;
  }
  g_importedDefault = *threads;
  g_defaultThreads = *threads;
}

}  // namespace zynpy
