/*
 * Registers C++ functions with Python through CPython's fast call convention, without pybind11's
 * dispatcher. addFunction and addMethod create the Python objects; the functions behind them can
 * use parseArguments to sort their arguments into slots. As no dispatcher stands between them and
 * the interpreter, C++ exceptions have to be turned into Python errors by setPythonError before
 * control returns to C.
 */
#include "FastCall.h"

#include <memory>
#include <new>
#include <string_view>
#include <vector>

namespace zynpy {

namespace py = pybind11;

namespace {

// The view points into UTF-8 text cached in the string object, so it is valid only while name is
// alive.
std::string_view textOfName(PyObject* name) {
  Py_ssize_t size = 0;
  const char* text = PyUnicode_AsUTF8AndSize(name, &size);
  if (text == nullptr) {
    throw py::error_already_set();
  }
  return {text, static_cast<std::size_t>(size)};
}

// Never destroyed: the functions made from these definitions live as long as the interpreter.
PyMethodDef* keptDefinition(const char* name, FastFunction function, const char* doc) {
  // Python keeps the pointer to a definition, not a copy, so its address must not change. The
  // vector holds unique_ptrs for that reason: growth moves the pointers and leaves the definitions
  // in place. The name and doc pointers are stored as given, so those strings must live as long.
  static auto* definitions = new std::vector<std::unique_ptr<PyMethodDef>>();
  definitions->push_back(std::make_unique<PyMethodDef>(
      PyMethodDef{name, reinterpret_cast<PyCFunction>(reinterpret_cast<void (*)()>(function)),
                  METH_FASTCALL | METH_KEYWORDS, doc}));
  return definitions->back().get();
}

}  // namespace

// values needs count entries, all null on entry, because null is how an unfilled slot is
// recognised. It receives borrowed references, and optional arguments not given stay null. The
// required names must come first in names.
void parseArguments(const char* function, const char* const* names, std::size_t count,
                    std::size_t positional, std::size_t required, PyObject* const* args,
                    Py_ssize_t nargsf, PyObject* kwnames, PyObject** values, NamedValues* extra) {
  // nargsf can carry a flag bit beside the count, which the macro strips.
  const auto given = static_cast<std::size_t>(PyVectorcall_NARGS(nargsf));
  if (given > positional) {
    throw py::type_error(std::string(function) + "() takes at most " + std::to_string(positional) +
                         " positional arguments (" + std::to_string(given) + " given)");
  }
  for (std::size_t i = 0; i < given; ++i) {
    values[i] = args[i];
  }
  const Py_ssize_t keywords = kwnames != nullptr ? PyTuple_GET_SIZE(kwnames) : 0;
  for (Py_ssize_t k = 0; k < keywords; ++k) {
    PyObject* key = PyTuple_GET_ITEM(kwnames, k);
    const std::string_view name = textOfName(key);
    std::size_t i = 0;
    while (i < count && name != names[i]) {
      ++i;
    }
    if (i == count) {
      if (extra == nullptr) {
        throw py::type_error(std::string(function) + "() got an unexpected keyword argument '" +
                             std::string(name) + "'");
      }
      // Keyword values follow the positional ones in args: with 2 positional arguments, keyword 1
      // is args[3]. The value is held by a new reference, but the name is only a view into the
      // key, so extra must not outlive kwnames.
      extra->push_back(
          {name, py::reinterpret_borrow<py::object>(args[given + static_cast<std::size_t>(k)])});
      continue;
    }
    // The slot was already filled by position or by an earlier keyword.
    if (values[i] != nullptr) {
      throw py::type_error(std::string(function) + "() got multiple values for argument '" +
                           std::string(name) + "'");
    }
    values[i] = args[given + static_cast<std::size_t>(k)];
  }
  for (std::size_t i = 0; i < required; ++i) {
    if (values[i] == nullptr) {
      throw py::type_error(std::string(function) + "() missing required argument '" + names[i] +
                           "'");
    }
  }
}

py::handle orZero(PyObject* value) {
  // Never released: a small int the interpreter keeps anyway.
  static PyObject* const zero = PyLong_FromLong(0);
  return value != nullptr ? value : zero;
}

// thrown must not be null. The order of handlers matters: the pybind11 exceptions derive from
// std::exception too, and would lose their Python type if the general handler came first.
void setPythonError(std::exception_ptr thrown) {
  try {
    std::rethrow_exception(thrown);
  } catch (py::error_already_set& error) {
    error.restore();
  } catch (const py::builtin_exception& error) {
    error.set_error();
  } catch (const std::bad_alloc&) {
    PyErr_NoMemory();
  } catch (const std::invalid_argument& error) {
    PyErr_SetString(PyExc_ValueError, error.what());
  } catch (const std::domain_error& error) {
    PyErr_SetString(PyExc_ValueError, error.what());
  } catch (const std::length_error& error) {
    PyErr_SetString(PyExc_ValueError, error.what());
  } catch (const std::out_of_range& error) {
    PyErr_SetString(PyExc_IndexError, error.what());
  } catch (const std::range_error& error) {
    PyErr_SetString(PyExc_ValueError, error.what());
  } catch (const std::overflow_error& error) {
    PyErr_SetString(PyExc_OverflowError, error.what());
  } catch (const std::exception& error) {
    PyErr_SetString(PyExc_RuntimeError, error.what());
  } catch (...) {
    PyErr_SetString(PyExc_RuntimeError, "unknown exception");
  }
}

void addFunction(py::module_& module, const char* name, FastFunction function, const char* doc) {
  const py::str moduleName = module.attr("__name__");
  // The null self means the function receives no object as its first argument; the module name
  // becomes its __module__.
  PyObject* made =
      PyCFunction_NewEx(keptDefinition(name, function, doc), nullptr, moduleName.ptr());
  if (made == nullptr) {
    throw py::error_already_set();
  }
  module.add_object(name, py::reinterpret_steal<py::object>(made));
}

void addMethod(py::handle type, const char* name, FastFunction function, const char* doc) {
  // A method descriptor passes the instance as the function's first argument and checks that it is
  // of this type.
  PyObject* made = PyDescr_NewMethod(reinterpret_cast<PyTypeObject*>(type.ptr()),
                                     keptDefinition(name, function, doc));
  if (made == nullptr) {
    throw py::error_already_set();
  }
  py::setattr(type, name, py::reinterpret_steal<py::object>(made));
}

}  // namespace zynpy
