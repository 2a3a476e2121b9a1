// The Python module zynaxpy: lists what the loaded plugin modules register and runs their
// kernels in place on NumPy arrays.
#include <pybind11/numpy.h>
#include <pybind11/pybind11.h>
#include <pybind11/stl.h>

#include <filesystem>
#include <optional>

#include "Description.h"
#include "Element.h"
#include "Kernel.h"
#include "Plugins.h"

namespace py = pybind11;
using zynpy::Element;
using zynpy::Kernel;

namespace {

constexpr const char* kModuleDoc = R"(Run the kernels of zyn task plugins in place on NumPy arrays.

On import the module loads the plugin module built beside the host library (default_module);
load() adds others. Arrays are bound without copying: Real as 1-D float64, Vec3 as (n, 4)
float64 (x, y, z and a fourth double that no kernel reads or writes), Matrix3x3 as (n, 3, 4)
float64; C-contiguous, native byte order, and writeable where the kernel writes. Anything else
is refused with TypeError or ValueError. Kernels run with the GIL released.

    import numpy as np, zynaxpy
    t = np.zeros(5); s = np.arange(5.0)
    zynaxpy.axpy(2.0, s, t)          # t += 2.0 * s, bit for bit as NumPy computes it
)";

constexpr const char* kKernelDoc =
    R"(A kernel of one implementation, with its parameters bound by keyword.

Kernel("REAL3n_REAL_REAL3n", factor=0.5, source=s, target=t) creates the kernel and binds
its parameters; bind() rebinds any of them later. Arrays bind to NumPy arrays in place;
scalars to numbers (Real), integers from 0 to 2**32 - 1 (UInt offsets) or 3 or 4 numbers
(Vec3), which are copied, or to at(array, index), which the kernel reads from the array's
memory at every element (a factor inside the target changes as the target is written). The
kernel keeps every bound object alive while it is bound.
)";

}  // namespace

PYBIND11_MODULE(zynaxpy, m) {
  m.doc() = kModuleDoc;

  m.attr("default_module") = zynpy::defaultModulePath();
  m.def("load", &zynpy::loadModule, py::arg("path"),
        "Load the plugin module at path (once; loading it again does nothing). Its plugins stay "
        "registered until the process ends. Raises ValueError for a missing file, OSError when "
        "the loader refuses it.");
  m.def("modules", &zynpy::loadedModules, "The paths of the loaded plugin modules, in load order.");
  m.def("plugins", &zynpy::describePlugins,
        "The registered plugins: a list of dicts with \"name\", \"device\" (0 for the CPU) and "
        "\"implementations\" (their names, in registration order).");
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
      "The names of every registered implementation, plugin by plugin.");
  m.def(
      "parameters",
      [](const std::string& implementation) { return Kernel(implementation).parameters(); },
      py::arg("implementation"),
      "The parameter table of an implementation's kernel: a list of dicts with \"name\", "
      "\"kind\" (\"scalar\" or \"array\"), \"format\" (\"Real\", \"Vec3\", \"UInt\", "
      "\"Matrix3x3\"), \"access\" (\"read\" or \"read-write\") and \"default\" (a scalar's "
      "default text, an array's default path), in the order the kernel declares them. "
      "implementation is NAME or PLUGIN/NAME.");

  py::class_<Element>(m, "Element",
                      "A place inside a NumPy array that a scalar parameter reads from; made by "
                      "at().")
      .def_property_readonly("array", &Element::array, "The array.")
      .def_property_readonly("byte_offset", &Element::byteOffset,
                             "Where the value starts, in bytes from the array's first.")
      .def("__repr__", &Element::repr);
  m.def(
      "at", [](py::object array, py::object index) { return Element(std::move(array), index); },
      py::arg("array"), py::arg("index"),
      "Bind a scalar parameter to the value at array[index] instead of a copy: the kernel reads "
      "it from the array's memory for every element, after the element before it is written. "
      "index is an int or a tuple of ints (trailing axes 0): at(t, 3) is element 3 of a Real "
      "array or the Vec3 in row 3 of an (n, 4) array; at(t, (3, 1)) is the y of that Vec3.");

  py::class_<Kernel>(m, "Kernel", kKernelDoc)
      .def(py::init([](const std::string& implementation, const py::kwargs& bindings) {
             auto kernel = std::make_unique<Kernel>(implementation);
             kernel->bind(bindings);
             return kernel;
           }),
           py::arg("implementation"),
           "Create a kernel of implementation (NAME or PLUGIN/NAME) and bind the parameters "
           "given by keyword.")
      .def(
          "bind",
          [](Kernel& kernel, const py::kwargs& bindings) -> Kernel& {
            kernel.bind(bindings);
            return kernel;
          },
          py::return_value_policy::reference_internal,
          "Bind parameters by keyword and return the kernel. Every value is checked before any "
          "is bound, so a refused call changes nothing.")
      .def(
          "run",
          [](Kernel& kernel, std::optional<py::object> domain, long long threads) {
            kernel.run(domain, threads);
          },
          py::arg("domain") = py::none(), py::kw_only(), py::arg("threads") = 0,
          "Run over domain, a pair (begin, end), or over [0, len(target)) without one, on up "
          "to threads threads (0: all cores; at most the cores are used, and more than 1024 "
          "is refused with ValueError). The host splits the domain into parts only where it "
          "is large enough to pay and the parts give the same bits as one range: otherwise it "
          "runs as one range on the calling thread. plan() tells which. A kernel without "
          "offsets refuses a domain outside its arrays (ValueError).")
      .def(
          "plan",
          [](const Kernel& kernel, std::optional<py::object> domain, long long threads) {
            return kernel.plan(domain, threads);
          },
          py::arg("domain") = py::none(), py::kw_only(), py::arg("threads") = 0,
          "How run(domain, threads=threads) runs with the parameters as bound now, without "
          "running it: a dict with \"domain\" (begin, end), \"parts\" (the ranges it runs as), "
          "\"threads\" (the threads that run them, the calling thread included) and "
          "\"not_split_because\" (why it runs as one range, or None when it is split). A run "
          "made while another call holds the host's workers runs as one range whatever the "
          "plan said.")
      .def("run_ranges", &Kernel::runRanges, py::arg("ranges"),
           "Run each (begin, end) of ranges in order, on the calling thread. A kernel without "
           "offsets refuses a range outside its arrays (ValueError) before it runs any.")
      .def_property_readonly("implementation", &Kernel::implementation,
                             "The implementation, as PLUGIN/NAME.")
      .def_property_readonly("parameters", &Kernel::parameters,
                             "The parameter table, as parameters() gives it.")
      .def_property_readonly("bound", &Kernel::bound,
                             "The objects bound to the parameters, by name.")
      .def("__repr__", &Kernel::repr);

  m.def(
      "run",
      [](const std::string& implementation, std::optional<py::object> domain, long long threads,
         const py::kwargs& bindings) {
        Kernel kernel(implementation);
        kernel.bind(bindings);
        kernel.run(domain, threads);
      },
      py::arg("implementation"), py::kw_only(), py::arg("domain") = py::none(),
      py::arg("threads") = 0,
      "Create a kernel of implementation, bind the keyword parameters and run it once, as "
      "Kernel(implementation, **bindings).run(domain, threads=threads).");
  m.def(
      "axpy",
      [](const py::object& factor, const py::object& source, const py::object& target,
         long long threads) {
        const bool vectors = py::isinstance<py::array>(target) &&
                             py::reinterpret_borrow<py::array>(target).ndim() == 2;
        if (py::isinstance<py::array>(source) && py::isinstance<py::array>(target) &&
            py::len(source) != py::len(target)) {
          throw py::value_error("axpy: source has " + std::to_string(py::len(source)) +
                                " elements and target " + std::to_string(py::len(target)));
        }
        Kernel kernel(vectors ? "Math.BLAS.AXPY/REAL3n_REAL_REAL3n"
                              : "Math.BLAS.AXPY/REALn__REAL_REALn");
        kernel.bind(py::dict(py::arg("factor") = factor, py::arg("source") = source,
                             py::arg("target") = target));
        kernel.run(std::nullopt, threads);
        return target;
      },
      py::arg("factor"), py::arg("source"), py::arg("target"), py::kw_only(),
      py::arg("threads") = 0,
      "target += factor * source in place, for a number factor and Real arrays (1-D) or Vec3 "
      "arrays ((n, 4); x, y and z updated). Returns target.");

  const std::string beside = zynpy::defaultModulePath();
  if (std::filesystem::exists(beside)) {
    zynpy::loadModule(beside);
  }
}
