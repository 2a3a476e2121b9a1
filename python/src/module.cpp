// The extension zynaxpy._zynaxpy: lists what the loaded plugin modules register and runs their
// kernels in place on NumPy arrays. The package zynaxpy re-exports it.
#include <pybind11/numpy.h>
#include <pybind11/pybind11.h>
#include <pybind11/stl.h>

#include "Description.h"
#include "Element.h"
#include "FastCall.h"
#include "HelpTexts.h"
#include "Initialised.h"
#include "Kernel.h"
#include "KernelCache.h"
#include "KernelChoice.h"
#include "OutOfPlace.h"
#include "Plugins.h"
#include "Threads.h"
#include "WindowBinding.h"
#include "zynhost/DomainPlan.h"

namespace py = pybind11;
using zynpy::Element;
using zynpy::helpText;
using zynpy::Kernel;

namespace {

// The methods take a pointer and pass it through here because pybind11 turns None into a null
// pointer, where a reference parameter would fail in the conversion.
Kernel& made(Kernel* kernel) {
  return zynpy::initialised(kernel, "Kernel", "Kernel(implementation, **bindings)");
}
const Kernel& made(const Kernel* kernel) {
  return zynpy::initialised(kernel, "Kernel", "Kernel(implementation, **bindings)");
}
const Element& made(const Element* element) {
  return zynpy::initialised(element, "Element", "at(array, index)");
}

// The order of the names is the order in which axpy and which unpack the arguments, so a change
// here has to be made in both.
constexpr zynpy::Signature<6> kAxpy{
    "axpy", {"factor", "source", "target", "offsets", "out", "threads"}, 3, 3};
constexpr zynpy::Signature<3> kRun{"run", {"implementation", "domain", "threads"}, 1, 1};
constexpr zynpy::Signature<3> kKernelRun{"run", {"domain", "threads", "out"}, 1, 0};

// Chooses the implementation from the arguments, then runs it in place on target or, when out is
// given, out of place. An argument left out arrives as null and an explicit None as Py_None; both
// mean in place for out.
PyObject* axpy(PyObject*, PyObject* const* args, Py_ssize_t nargsf, PyObject* kwnames) {
  return zynpy::guarded([&] {
    const auto [factor, source, target, offsets, out, threads] =
        zynpy::argumentsOf(kAxpy, args, nargsf, kwnames);
    const zynpy::Choice choice = zynpy::choose(factor, source, target, zynpy::orNone(offsets));
    if (out != nullptr && out != Py_None) {
      // release gives up the object's ownership without dropping the count, so the reference
      // passes to the Python caller.
      return zynpy::runOutOfPlace(choice, out, zynpy::orZero(threads)).release().ptr();
    }
    zynpy::runOnce(choice.implementation, choice.values, zynpy::orZero(threads));
    // target is only borrowed from the argument array, while the caller owns what is returned, so
    // the result needs a reference of its own.
    return Py_NewRef(target);
  });
}

// Follows axpy through the choice and the argument checks but stops before the run, so a bad out
// or thread count raises here too, although neither changes the name returned.
PyObject* which(PyObject*, PyObject* const* args, Py_ssize_t nargsf, PyObject* kwnames) {
  return zynpy::guarded([&] {
    const auto [factor, source, target, offsets, out, threads] =
        zynpy::argumentsOf(kAxpy, args, nargsf, kwnames);
    const zynpy::Choice choice = zynpy::choose(factor, source, target, zynpy::orNone(offsets));
    zynpy::checkOut(choice, zynpy::orNone(out));
    // Called for its exceptions alone; the count is dropped.
    zynpy::threadsFrom(zynpy::orZero(threads));
    return py::str(choice.implementation).release().ptr();
  });
}

PyObject* run(PyObject*, PyObject* const* args, Py_ssize_t nargsf, PyObject* kwnames) {
  return zynpy::guarded([&] {
    zynpy::NamedValues bindings;
    // Keywords that kRun does not name are collected in bindings and taken as kernel parameters;
    // implementation, domain and threads keep their own meaning.
    const auto [implementation, domain, threads] =
        zynpy::argumentsOf(kRun, args, nargsf, kwnames, &bindings);
    const std::string name = py::handle(implementation).cast<std::string>();
    // A domain gets a Kernel that lives for this call only and is bound before it runs. Without a
    // domain, or with None, the call goes through runOnce, as axpy does in place.
    if (domain != nullptr && domain != Py_None) {
      Kernel kernel(name);
      kernel.bind(bindings);
      kernel.run(domain, zynpy::orZero(threads));
    } else {
      zynpy::runOnce(name, bindings, zynpy::orZero(threads));
    }
    return Py_NewRef(Py_None);
  });
}

PyObject* kernelRun(PyObject* self, PyObject* const* args, Py_ssize_t nargsf, PyObject* kwnames) {
  return zynpy::guarded([&] {
    const auto [domain, threads, out] = zynpy::argumentsOf(kKernelRun, args, nargsf, kwnames);
    // self comes as a bare object because this function is not registered through pybind11's def.
    // The cast throws for an object of another type and gives null for None, which is why the
    // pointer goes through made.
    Kernel& kernel = made(py::handle(self).cast<Kernel*>());
    if (out != nullptr && out != Py_None) {
      return zynpy::runOutOfPlace(kernel, zynpy::orNone(domain), zynpy::orZero(threads), out)
          .release()
          .ptr();
    }
    kernel.run(zynpy::orNone(domain), zynpy::orZero(threads));
    return Py_NewRef(Py_None);
  });
}

PyObject* kernelPlan(PyObject* self, PyObject* const* args, Py_ssize_t nargsf, PyObject* kwnames) {
  return zynpy::guarded([&] {
    constexpr zynpy::Signature<2> kPlan{"plan", {"domain", "threads"}, 1, 0};
    const auto [domain, threads] = zynpy::argumentsOf(kPlan, args, nargsf, kwnames);
    return made(py::handle(self).cast<const Kernel*>())
        .plan(zynpy::orNone(domain), zynpy::orZero(threads))
        .release()
        .ptr();
  });
}

void defineKernel(py::module_& m) {
  auto type =
      py::class_<Kernel>(m, "Kernel", helpText("KERNEL"))
          .def(py::init([](const std::string& implementation, const py::kwargs& bindings) {
                 // This local hides the functions named made inside the lambda. The unique_ptr
                 // frees the kernel if bind throws, so a failed constructor call leaves no
                 // half-bound kernel behind.
                 auto made = std::make_unique<Kernel>(implementation);
                 made->bind(bindings);
                 return made;
               }),
               py::arg("implementation"), helpText("KERNEL_INIT"))
          .def(
              "bind",
              [](Kernel* kernel, const py::kwargs& bindings) -> Kernel& {
                made(kernel).bind(bindings);
                // Calls can be chained: pybind11 finds the Python object that already wraps this
                // address and returns it, not a new wrapper.
                return *kernel;
              },
              py::return_value_policy::reference_internal, helpText("KERNEL_BIND"))
          .def(
              "run_ranges",
              [](Kernel* kernel, const py::handle& ranges) { made(kernel).runRanges(ranges); },
              py::arg("ranges"), helpText("KERNEL_RUN_RANGES"))
          .def_property_readonly(
              "implementation", [](const Kernel* kernel) { return made(kernel).implementation(); },
              "The implementation, as PLUGIN/NAME.")
          .def_property_readonly(
              "parameters", [](const Kernel* kernel) { return made(kernel).parameters(); },
              "The parameter table, as parameters() gives it.")
          .def_property_readonly(
              "bound", [](const Kernel* kernel) { return made(kernel).bound(); },
              "The objects bound to parameters, by name.")
          .def(
              "__repr__", [](const Kernel* kernel) { return made(kernel).repr(); },
              helpText("REPR"));
  // run and plan take the raw argument array, so they parse their own arguments and need guarded
  // around their bodies, unlike the methods defined above.
  zynpy::addMethod(type, "run", kernelRun, helpText("KERNEL_RUN"));
  zynpy::addMethod(type, "plan", kernelPlan, helpText("KERNEL_PLAN"));
}

void defineListing(py::module_& m) {
  m.attr("default_module") = zynpy::defaultModulePath();
  m.attr("minimum_part") = zynhost::kMinimumPart;
  m.def(
      "load",
      [](const std::string& path) {
        // The count is taken before loading so that it can be compared afterwards: a load that
        // leaves the list at the same length keeps the kept kernels.
        const std::size_t loaded = zynpy::loadedModules().size();
        zynpy::loadModule(path);
        // A module loaded since may make a kept kernel's name ambiguous.
        if (zynpy::loadedModules().size() != loaded) {
          zynpy::forgetKeptKernels();
        }
      },
      py::arg("path"), helpText("LOAD"));
  m.def("modules", &zynpy::loadedModules, helpText("MODULES"));
  m.def("plugins", &zynpy::describePlugins, helpText("PLUGINS"));
  m.def(
      "implementations",
      [] {
        // Flattens the implementation lists of the plugins into one, in the order describePlugins
        // gives them and without removing duplicates.
        py::list names;
        for (const py::handle plugin : zynpy::describePlugins()) {
          for (const py::handle name : plugin["implementations"]) {
            names.append(name);
          }
        }
        return names;
      },
      helpText("IMPLEMENTATIONS"));
  m.def(
      "parameters",
      [](const std::string& implementation) { return Kernel(implementation).parameters(); },
      py::arg("implementation"), helpText("PARAMETERS"));
}

void defineCalls(py::module_& m) {
  zynpy::addFunction(m, "axpy", axpy, helpText("AXPY"));
  zynpy::addFunction(m, "which", which, helpText("WHICH"));
  zynpy::addFunction(m, "run", run, helpText("RUN"));
  m.def(
      "set_num_threads", [](const py::object& n) { zynpy::setDefaultThreads(n); }, py::arg("n"),
      helpText("SET_NUM_THREADS"));
  m.def("get_num_threads", &zynpy::defaultThreadCount, helpText("GET_NUM_THREADS"));

  // No constructor is defined, so calling Element from Python raises TypeError; at, below, makes
  // the instances and passes their ownership to Python.
  py::class_<Element>(m, "Element", helpText("ELEMENT"))
      .def_property_readonly(
          "array", [](const Element* element) { return made(element).array(); }, "The array.")
      .def_property_readonly(
          "byte_offset", [](const Element* element) { return made(element).byteOffset(); },
          "Where the value starts, in bytes from the array's first.")
      .def(
          "__repr__", [](const Element* element) { return made(element).repr(); },
          helpText("REPR"));
  m.def(
      "at",
      [](py::object array, py::object index) {
        return std::make_unique<Element>(std::move(array), index);
      },
      py::arg("array"), py::arg("index"), helpText("AT"));
}

}  // namespace

PYBIND11_MODULE(_zynaxpy, m) {
  // The help texts carry the signatures, in the form Python's inspect reads.
  py::options options;
  // The setting lasts as long as options lives, to the end of this function, so it has to come
  // before the definitions below. Otherwise pybind11 would put its own signature line above each
  // help text.
  options.disable_function_signatures();
  m.doc() = helpText("MODULE");
  m.attr("__version__") = ZYN_VERSION;
  defineListing(m);
  defineKernel(m);
  defineCalls(m);
  zynpy::defineWindowRule(m);
  // Comes before the plugins load, so a warning that a filter turns into an error ends the import
  // with no plugin module loaded by it.
  zynpy::readThreadsFromEnvironment();
  // An exception from here leaves the module function, and pybind11 reports it as an ImportError.
  zynpy::loadPluginModules();
}
