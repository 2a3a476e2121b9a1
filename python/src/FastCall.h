// Entry points in CPython's fast calling convention (METH_FASTCALL | METH_KEYWORDS): the
// arguments arrive as an array and a tuple of keyword names, so a call with keywords costs
// no more than one without. Used for the calls a loop makes (axpy, run, Kernel.run).
#pragma once

#include <pybind11/pybind11.h>

#include <array>
#include <cstddef>
#include <exception>
#include <stdexcept>
#include <string>

#include "Kernel.h"

namespace zynpy {

// What a function takes: its name, its parameter names (positional ones first) and how many
// may be passed by position and must be passed at all.
template <std::size_t N>
struct Signature {
  const char* function;
  std::array<const char*, N> names;
  std::size_t positional;
  std::size_t required;
};

// Fills values (null where not passed) from a fast call's arguments; keywords that are not in
// the signature go to extra, or are a TypeError when extra is null. Throws TypeError as Python
// does for missing, repeated or unexpected arguments.
void parseArguments(const char* function, const char* const* names, std::size_t count,
                    std::size_t positional, std::size_t required, PyObject* const* args,
                    Py_ssize_t nargsf, PyObject* kwnames, PyObject** values, NamedValues* extra);

template <std::size_t N>
std::array<PyObject*, N> argumentsOf(const Signature<N>& signature, PyObject* const* args,
                                     Py_ssize_t nargsf, PyObject* kwnames,
                                     NamedValues* extra = nullptr) {
  std::array<PyObject*, N> values{};
  parseArguments(signature.function, signature.names.data(), N, signature.positional,
                 signature.required, args, nargsf, kwnames, values.data(), extra);
  return values;
}

// A value passed, or None.
inline pybind11::handle orNone(PyObject* value) {
  return value != nullptr ? pybind11::handle(value) : pybind11::none();
}
// A value passed, or the int 0.
pybind11::handle orZero(PyObject* value);

// Calls body, returning its result, or nullptr with the Python error set for whatever it
// threw, translated as pybind11 translates exceptions.
void setPythonError(std::exception_ptr thrown);
template <typename Body>
PyObject* guarded(Body&& body) noexcept {
  try {
    return body();
  } catch (...) {
    setPythonError(std::current_exception());
    return nullptr;
  }
}

using FastFunction = PyObject* (*)(PyObject*, PyObject* const*, Py_ssize_t, PyObject*);

// Adds function as module.name, with the help text doc (kept by the caller).
void addFunction(pybind11::module_& module, const char* name, FastFunction function,
                 const char* doc);
// Adds function as the method type.name; its first argument is the instance.
void addMethod(pybind11::handle type, const char* name, FastFunction function, const char* doc);

}  // namespace zynpy
