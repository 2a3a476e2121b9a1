#include "KernelChoice.h"

#include <pybind11/numpy.h>

#include <array>
#include <string>

#include "ElementLayout.h"

namespace zynpy {

namespace py = pybind11;

namespace {

enum class FactorKind { Number, Vector, PerElement, Matrix, Other };
enum class ArrayKind { Reals, Vec3s, Other };

struct Row {
  FactorKind factor;
  ArrayKind arrays;
  bool offsets;
  const char* implementation;
  const char* takes;
};

// One row per kernel, in the plugin's table order.
constexpr std::array<Row, 8> kRows{{
    {FactorKind::Number, ArrayKind::Reals, false, "REALn__REAL_REALn", "a number; 1-D arrays"},
    {FactorKind::Number, ArrayKind::Vec3s, false, "REAL3n_REAL_REAL3n", "a number; (n, 4) arrays"},
    {FactorKind::Vector, ArrayKind::Vec3s, false, "REAL3n_REAL3_REAL3n",
     "a tuple or list of 3 numbers (dot product); (n, 4) arrays"},
    {FactorKind::PerElement, ArrayKind::Vec3s, false, "REAL3n_REAL_REAL3",
     "an (n,) array; (n, 4) arrays"},
    {FactorKind::Number, ArrayKind::Reals, true, "REALn_REAL_REALn_offset",
     "a number; 1-D arrays; offsets={\"source\": i, \"target\": j}"},
    {FactorKind::Number, ArrayKind::Vec3s, true, "REAL3n_REAL_REAL3n_offset",
     "a number; (n, 4) arrays; offsets={\"source\": i, \"target\": j}"},
    {FactorKind::PerElement, ArrayKind::Vec3s, true, "REAL3n_REALn_REAL3n_offset",
     "a 1-D array; (n, 4) arrays; offsets={\"source\": i, \"target\": j, \"factor\": k}"},
    {FactorKind::Matrix, ArrayKind::Vec3s, false, "REAL3n_3x3n_REAL3n",
     "an (n, 3, 4) array; (n, 4) arrays"},
}};

FactorKind factorKind(const py::handle& factor) {
  if (py::isinstance<py::array>(factor)) {
    const auto array = py::reinterpret_borrow<py::array>(factor);
    if (array.ndim() == 0) {
      throw py::type_error(
          "axpy(): factor is a 0-d array; an array of elements is needed (or pass a number)");
    }
    return array.ndim() == 1   ? FactorKind::PerElement
           : array.ndim() == 3 ? FactorKind::Matrix
                               : FactorKind::Other;
  }
  if (PyTuple_Check(factor.ptr()) || PyList_Check(factor.ptr())) {
    return py::len(factor) == 3 ? FactorKind::Vector : FactorKind::Other;
  }
  return FactorKind::Number;
}

ArrayKind arrayKind(const py::handle& value) {
  if (!py::isinstance<py::array>(value)) {
    return ArrayKind::Other;
  }
  const auto array = py::reinterpret_borrow<py::array>(value);
  if (array.ndim() == 1) {
    return ArrayKind::Reals;
  }
  return array.ndim() == 2 && array.shape(1) == 4 ? ArrayKind::Vec3s : ArrayKind::Other;
}

std::string describe(const py::handle& value) {
  if (py::isinstance<py::array>(value)) {
    return "an array of shape " + textOf(value.attr("shape"));
  }
  if (PyTuple_Check(value.ptr()) || PyList_Check(value.ptr())) {
    return "a " + typeNameOf(value) + " of " + std::to_string(py::len(value));
  }
  return "a " + typeNameOf(value);
}

[[noreturn]] void refuse(const py::handle& factor, const py::handle& source,
                         const py::handle& target, bool offsets) {
  std::string text = "axpy(factor, source, target) takes one of (factor; source and target):";
  for (const Row& row : kRows) {
    text += std::string("\n  ") + row.takes + " -> " + row.implementation;
  }
  text += "\ngot factor " + describe(factor) + ", source " + describe(source) + ", target " +
          describe(target) + (offsets ? ", with offsets" : "");
  throw py::type_error(text);
}

py::ssize_t lengthOf(const py::handle& array) {
  return py::reinterpret_borrow<py::array>(array).shape(0);
}

// Whole-array kernels pair element i of every array: a shorter array would be read past its
// end and a longer one left partly unused, so the lengths must agree as NumPy's would.
void checkLengths(const py::handle& factor, FactorKind kind, const py::handle& source,
                  const py::handle& target) {
  const py::ssize_t n = lengthOf(target);
  if (lengthOf(source) != n) {
    throw py::value_error("axpy(): source has " + std::to_string(lengthOf(source)) +
                          " elements and target " + std::to_string(n));
  }
  if ((kind == FactorKind::PerElement || kind == FactorKind::Matrix) && lengthOf(factor) != n) {
    throw py::value_error("axpy(): factor has " + std::to_string(lengthOf(factor)) +
                          " elements and target " + std::to_string(n));
  }
}

// Never destroyed: the interpreter may be gone when static destructors run.
const py::handle& zero() {
  static const py::handle value = py::int_(0).release();
  return value;
}

void addOffsets(Choice& choice, const py::handle& offsets, bool factorOffset) {
  if (!PyDict_Check(offsets.ptr())) {
    throw py::type_error(
        "axpy(): offsets is a dict {\"source\": i, \"target\": j} (\"factor\": k "
        "too, for an (n,) factor), not a " +
        typeNameOf(offsets));
  }
  const auto given = py::reinterpret_borrow<py::dict>(offsets);
  std::size_t known = 0;
  const auto offset = [&](const char* key, std::string_view parameter) {
    py::handle value = PyDict_GetItemString(given.ptr(), key);
    known += value ? 1 : 0;
    choice.values.push_back({parameter, value ? value : zero()});
  };
  offset("source", "sourceOffset");
  offset("target", "targetOffset");
  if (factorOffset) {
    offset("factor", "factorOffset");
  }
  if (known != given.size()) {
    throw py::type_error(std::string("axpy(): offsets takes the keys \"source\", \"target\"") +
                         (factorOffset ? ", \"factor\"" : " (\"factor\" only for an (n,) factor)") +
                         ", not " + textOf(given));
  }
}

}  // namespace

Choice choose(const py::handle& factor, const py::handle& source, const py::handle& target,
              const py::handle& offsets) {
  const bool withOffsets = !offsets.is_none();
  const FactorKind kind = factorKind(factor);
  const ArrayKind arrays = arrayKind(target);
  if (arrayKind(source) != arrays) {
    refuse(factor, source, target, withOffsets);
  }
  for (const Row& row : kRows) {
    if (row.factor != kind || row.arrays != arrays || row.offsets != withOffsets) {
      continue;
    }
    Choice choice{row.implementation, {}};
    choice.values.push_back({"factor", factor});
    choice.values.push_back({"source", source});
    choice.values.push_back({"target", target});
    if (withOffsets) {
      addOffsets(choice, offsets, kind == FactorKind::PerElement);
    } else {
      checkLengths(factor, kind, source, target);
    }
    return choice;
  }
  refuse(factor, source, target, withOffsets);
}

}  // namespace zynpy
