// The extension zynaxpy._zynaxpy: lists what the loaded plugin modules register and runs their
// kernels in place on NumPy arrays. The package zynaxpy re-exports it.
#include <pybind11/numpy.h>
#include <pybind11/pybind11.h>
#include <pybind11/stl.h>

#include "Description.h"
#include "Docs.h"
#include "Element.h"
#include "Kernel.h"
#include "KernelCache.h"
#include "KernelChoice.h"
#include "Plugins.h"
#include "Threads.h"
#include "WindowBinding.h"
#include "zynhost/DomainPlan.h"

namespace py = pybind11;
using zynpy::Element;
using zynpy::Kernel;
namespace docs = zynpy::docs;

namespace {

void defineKernel(py::module_& m) {
  py::class_<Kernel>(m, "Kernel", docs::kKernel)
      .def(py::init([](const std::string& implementation, const py::kwargs& bindings) {
             auto kernel = std::make_unique<Kernel>(implementation);
             kernel->bind(bindings);
             return kernel;
           }),
           py::arg("implementation"), docs::kKernelInit)
      .def(
          "bind",
          [](Kernel& kernel, const py::kwargs& bindings) -> Kernel& {
            kernel.bind(bindings);
            return kernel;
          },
          py::return_value_policy::reference_internal, docs::kKernelBind)
      .def(
          "run",
          [](Kernel& kernel, const py::object& domain, long long threads) {
            kernel.run(domain, threads);
          },
          py::arg("domain") = py::none(), py::kw_only(), py::arg("threads") = 0, docs::kKernelRun)
      .def(
          "plan",
          [](const Kernel& kernel, const py::object& domain, long long threads) {
            return kernel.plan(domain, threads);
          },
          py::arg("domain") = py::none(), py::kw_only(), py::arg("threads") = 0, docs::kKernelPlan)
      .def("run_ranges", &Kernel::runRanges, py::arg("ranges"), docs::kKernelRunRanges)
      .def_property_readonly("implementation", &Kernel::implementation,
                             "The implementation, as PLUGIN/NAME.")
      .def_property_readonly("parameters", &Kernel::parameters,
                             "The parameter table, as parameters() gives it.")
      .def_property_readonly("bound", &Kernel::bound,
                             "The objects bound to the parameters, by name.")
      .def("__repr__", &Kernel::repr, docs::kRepr);
}

void defineListing(py::module_& m) {
  m.attr("default_module") = zynpy::defaultModulePath();
  m.attr("minimum_part") = zynhost::kMinimumPart;
  m.def("load", &zynpy::loadModule, py::arg("path"), docs::kLoad);
  m.def("modules", &zynpy::loadedModules, docs::kModules);
  m.def("plugins", &zynpy::describePlugins, docs::kPlugins);
  m.def(
      "implementations",
      [] {
        py::list names;
        for (const py::handle plugin : zynpy::describePlugins()) {
          for (const py::handle name : plugin["implementations"]) {
            names.append(name);
          }
        }
        return names;
      },
      docs::kImplementations);
  m.def(
      "parameters",
      [](const std::string& implementation) { return Kernel(implementation).parameters(); },
      py::arg("implementation"), docs::kParameters);
}

void defineCalls(py::module_& m) {
  m.def(
      "axpy",
      [](const py::object& factor, const py::object& source, const py::object& target,
         const py::object& offsets, long long threads) {
        const zynpy::Choice choice = zynpy::choose(factor, source, target, offsets);
        zynpy::runOnce(choice.implementation, choice.values, threads);
        return target;
      },
      py::arg("factor"), py::arg("source"), py::arg("target"), py::kw_only(),
      py::arg("offsets") = py::none(), py::arg("threads") = 0, docs::kAxpy);
  m.def(
      "which",
      [](const py::object& factor, const py::object& source, const py::object& target,
         const py::object& offsets) {
        return zynpy::choose(factor, source, target, offsets).implementation;
      },
      py::arg("factor"), py::arg("source"), py::arg("target"), py::arg("offsets") = py::none(),
      docs::kWhich);
  m.def(
      "run",
      [](const std::string& implementation, const py::object& domain, long long threads,
         const py::kwargs& bindings) {
        if (!domain.is_none()) {
          Kernel kernel(implementation);
          kernel.bind(bindings);
          kernel.run(domain, threads);
          return;
        }
        zynpy::runOnce(implementation, zynpy::namedValuesOf(bindings), threads);
      },
      py::arg("implementation"), py::kw_only(), py::arg("domain") = py::none(),
      py::arg("threads") = 0, docs::kRun);
  m.def("set_num_threads", &zynpy::setDefaultThreads, py::arg("n"), docs::kSetNumThreads);
  m.def("get_num_threads", &zynpy::defaultThreadCount, docs::kGetNumThreads);

  py::class_<Element>(m, "Element", docs::kElement)
      .def_property_readonly("array", &Element::array, "The array.")
      .def_property_readonly("byte_offset", &Element::byteOffset,
                             "Where the value starts, in bytes from the array's first.")
      .def("__repr__", &Element::repr, docs::kRepr);
  m.def(
      "at", [](py::object array, py::object index) { return Element(std::move(array), index); },
      py::arg("array"), py::arg("index"), docs::kAt);
}

}  // namespace

PYBIND11_MODULE(_zynaxpy, m) {
  // The help texts carry the signatures, in the form Python's inspect reads.
  py::options options;
  options.disable_function_signatures();
  m.doc() = docs::kModule;
  m.attr("__version__") = ZYN_VERSION;
  defineListing(m);
  defineKernel(m);
  defineCalls(m);
  zynpy::defineWindowRule(m);
  zynpy::readThreadsFromEnvironment();
  zynpy::loadPluginModules();
}
