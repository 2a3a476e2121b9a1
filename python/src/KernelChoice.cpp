/*
 * Selects the kernel for an axpy() call from the shapes of its arguments and collects the values
 * to bind to it. The target and source are classified first, then the factor, and the three
 * results are looked up in a constant table together with whether offsets were given. A match
 * yields the implementation's name and named values that hold references to the Python objects; a
 * mismatch raises an error that prints the same table. The help text is filled from that table
 * too, so a changed row changes the choice, the errors and the help together.
 */
#include "KernelChoice.h"

#include <pybind11/numpy.h>

#include <algorithm>
#include <array>
#include <string>

#include "ElementLayout.h"

namespace zynpy {

namespace py = pybind11;

namespace {

// The cases are told apart by Python type and shape, not by element values: (1, 2, 3) is a Vector,
// while an ndarray of shape (3,) is PerElement.
enum class FactorKind { Number, Vector, PerElement, Matrix };
enum class ArrayKind { Reals, Vec3s };

// The first three fields form the key of the lookup. No two rows share a key, so the order of the
// rows affects the printed table but not the choice.
struct Row {
  FactorKind factor;
  ArrayKind arrays;
  bool offsets;
  const char* implementation;
  const char* extra;  // offsets, or what the kernel computes
};

// One row per kernel, in the plugin's table order.
constexpr std::array<Row, 8> kRows{{
    {FactorKind::Number, ArrayKind::Reals, false, "REALn__REAL_REALn", ""},
    {FactorKind::Number, ArrayKind::Vec3s, false, "REAL3n_REAL_REAL3n", ""},
    {FactorKind::Vector, ArrayKind::Vec3s, false, "REAL3n_REAL3_REAL3n",
     "t.xyz += (s.x*fx + s.y*fy) + s.z*fz"},
    {FactorKind::PerElement, ArrayKind::Vec3s, false, "REAL3n_REAL_REAL3", "t[i] += f[i] * s[i]"},
    {FactorKind::Number, ArrayKind::Reals, true, "REALn_REAL_REALn_offset",
     "offsets={\"source\": i, \"target\": j}"},
    {FactorKind::Number, ArrayKind::Vec3s, true, "REAL3n_REAL_REAL3n_offset",
     "offsets={\"source\": i, \"target\": j}"},
    {FactorKind::PerElement, ArrayKind::Vec3s, true, "REAL3n_REALn_REAL3n_offset",
     "offsets={\"source\": i, \"target\": j, \"factor\": k}"},
    {FactorKind::Matrix, ArrayKind::Vec3s, false, "REAL3n_3x3n_REAL3n", "t[i] += M[i] s[i]"},
}};

const char* arraysText(ArrayKind kind) {
  return kind == ArrayKind::Reals ? "1-D arrays (n,)" : "(n, 4) Vec3 arrays";
}

std::string padded(std::string text, std::size_t width) {
  // The larger of the two widths is taken so that long text is never cut. "a number" padded to 20
  // gains 12 spaces; text of 20 characters or more gains none and would touch the next column.
  text.resize(std::max(width, text.size()), ' ');
  return text;
}

std::string shapeOf(const py::array& array) { return textOf(array.attr("shape")); }

// Declared as not returning, so functions with a result can end in a call to it.
[[noreturn]] void refuseShapes(const std::string& why) {
  throw py::value_error("axpy(): " + why + "; the kernels take (factor, source and target):\n" +
                        kernelTable());
}

// A 1-D or (n, 4) array; anything else is refused, naming the argument and how to fix it.
ArrayKind arrayKind(const py::handle& value, const char* name, bool written) {
  // Lists are not converted: for target, the kernel would update a temporary array and the
  // caller's list would stay as it was.
  if (!py::isinstance<py::array>(value)) {
    throw py::type_error(std::string("axpy(): ") + name + " takes a NumPy float64 array, not a " +
                         typeNameOf(value) +
                         (written ? "; target is updated in place, so make it an array first: "
                                    "target = np.array(target, dtype=np.float64)"
                                  : "; pass np.asarray(source, dtype=np.float64)"));
  }
  const auto array = py::reinterpret_borrow<py::array>(value);
  // Just the number of dimensions and the width are examined here, not the element type.
  if (array.ndim() == 1) {
    return ArrayKind::Reals;
  }
  if (array.ndim() == 2 && array.shape(1) == 4) {
    return ArrayKind::Vec3s;
  }
  // Shape (5, 3) is the likely near miss, so it gets its own message: the suggested padding adds
  // one column and makes it (5, 4).
  if (array.ndim() == 2 && array.shape(1) == 3) {
    throw py::value_error(std::string("axpy(): ") + name + " has shape " + shapeOf(array) +
                          "; a Vec3 array is (n, 4): x, y, z and a fourth double no kernel reads "
                          "or writes. Pad it: " +
                          name + " = np.pad(" + name + ", ((0, 0), (0, 1)))" +
                          (written ? ", then read x, y, z from target[:, :3]" : ""));
  }
  refuseShapes(std::string(name) + " has shape " + shapeOf(array) +
               "; arrays are 1-D (n,) or (n, 4) Vec3 arrays");
}

FactorKind factorKind(const py::handle& factor) {
  if (py::isinstance<py::array>(factor)) {
    const auto array = py::reinterpret_borrow<py::array>(factor);
    if (array.ndim() == 0) {
      return FactorKind::Number;  // as NumPy treats a 0-d array
    }
    // Three elements make no exception: np.array([1, 2, 3]) is one factor per element, and with
    // 3-element Vec3 arrays it would be taken as such without an error.
    if (array.ndim() == 1) {
      return FactorKind::PerElement;
    }
    if (array.ndim() == 3 && array.shape(1) == 3 && array.shape(2) == 4) {
      return FactorKind::Matrix;
    }
    if (array.ndim() == 3 && array.shape(1) == 3 && array.shape(2) == 3) {
      throw py::value_error("axpy(): factor has shape " + shapeOf(array) +
                            "; a matrix factor is (n, 3, 4), each row padded with a fourth "
                            "double no kernel reads. Pad it: factor = np.pad(factor, ((0, 0), "
                            "(0, 0), (0, 1)))");
    }
    refuseShapes("factor has shape " + shapeOf(array) +
                 "; an ndarray factor is (n,) per element or (n, 3, 4) matrices, and a Vec3 "
                 "factor is a tuple (fx, fy, fz)");
  }
  // Only the length is tested; the items are left for the bind to convert.
  if (PyTuple_Check(factor.ptr()) || PyList_Check(factor.ptr())) {
    if (py::len(factor) == 3) {
      return FactorKind::Vector;
    }
    refuseShapes("factor is a " + typeNameOf(factor) + " of " + std::to_string(py::len(factor)) +
                 "; a Vec3 factor is 3 numbers (fx, fy, fz)");
  }
  // Whatever is neither an array, a tuple nor a list counts as a number, including an element
  // bound in place. A value that is not a number, such as a str, is therefore not refused here but
  // left to the bind.
  return FactorKind::Number;
}

const char* factorWords(FactorKind kind) {
  switch (kind) {
    case FactorKind::Number:
      return "a number";
    case FactorKind::Vector:
      return "(fx, fy, fz)";
    case FactorKind::PerElement:
      return "an (n,) array";
    case FactorKind::Matrix:
      return "an (n, 3, 4) array";
  }
  return "";
}

// Counts rows, so an (n, 4) array has length n, not 4n. The array needs at least one dimension,
// which the classification has established for the arguments passed here.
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
  // The kind is tested first because a number or a tuple is not an array and has no shape to ask
  // for.
  if ((kind == FactorKind::PerElement || kind == FactorKind::Matrix) && lengthOf(factor) != n) {
    throw py::value_error("axpy(): factor has " + std::to_string(lengthOf(factor)) +
                          " elements and target " + std::to_string(n));
  }
}

void addOffsets(Choice& choice, const py::handle& offsets, bool factorOffset) {
  if (!PyDict_Check(offsets.ptr())) {
    throw py::type_error(
        "axpy(): offsets is a dict {\"source\": i, \"target\": j} (\"factor\": k "
        "too, for an (n,) factor), not a " +
        typeNameOf(offsets));
  }
  const auto given = py::reinterpret_borrow<py::dict>(offsets);
  // Counts the expected keys found, to be compared with the size of the dict. {"source": 2,
  // "taget": 1} finds 1 of 2 and is refused, so a misspelt key does not silently become offset 0.
  std::size_t known = 0;
  const auto offset = [&](const char* key, std::string_view parameter) {
    // Held, not borrowed: a later conversion may remove it from the dict.
    const py::handle value = PyDict_GetItemString(given.ptr(), key);
    known += value ? 1 : 0;
    // A missing key is still given a value, the int 0, because a kernel refuses to run with a
    // parameter unbound.
    choice.values.push_back(
        {parameter, value ? py::reinterpret_borrow<py::object>(value) : py::object(py::int_(0))});
  };
  offset("source", "sourceOffset");
  offset("target", "targetOffset");
  // With a factor that is not per element, a "factor" key is never looked up, so it remains
  // uncounted and the call is refused below.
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

std::string kernelTable() {
  std::string text;
  for (const Row& row : kRows) {
    text += "  " + padded(factorWords(row.factor), 20) + padded(arraysText(row.arrays), 20) +
            "-> " + padded(row.implementation, 28) + row.extra;
    // Rows without extra text would otherwise end in the padding of the last column.
    while (!text.empty() && text.back() == ' ') {
      text.pop_back();
    }
    text += '\n';
  }
  // Drops the final newline, so the caller decides what follows the table; the text is not empty,
  // as the table has rows.
  text.pop_back();
  return text;
}

Choice choose(const py::handle& factor, const py::handle& source, const py::handle& target,
              const py::handle& offsets) {
  const bool withOffsets = !offsets.is_none();
  // The target goes first, so when both arrays are wrong the error is about the target.
  const ArrayKind arrays = arrayKind(target, "target", true);
  const ArrayKind sourceArrays = arrayKind(source, "source", false);
  if (sourceArrays != arrays) {
    refuseShapes("source has shape " + shapeOf(py::reinterpret_borrow<py::array>(source)) +
                 " and target " + shapeOf(py::reinterpret_borrow<py::array>(target)) +
                 "; source and target are both 1-D arrays (n,) or both (n, 4) Vec3 arrays");
  }
  const FactorKind kind = factorKind(factor);
  for (const Row& row : kRows) {
    // The key must match in full, including offsets: an empty dict still selects an offset kernel,
    // and None selects one without.
    if (row.factor != kind || row.arrays != arrays || row.offsets != withOffsets) {
      continue;
    }
    Choice choice{row.implementation, {}};
    choice.values.push_back({"factor", py::reinterpret_borrow<py::object>(factor)});
    choice.values.push_back({"source", py::reinterpret_borrow<py::object>(source)});
    choice.values.push_back({"target", py::reinterpret_borrow<py::object>(target)});
    // With offsets the lengths may differ, as a source of 100 elements can feed a target of 10
    // from index 50. Whether the domain fits is then a matter for the range check before the run.
    if (withOffsets) {
      addOffsets(choice, offsets, kind == FactorKind::PerElement);
    } else {
      checkLengths(factor, kind, source, target);
    }
    return choice;
  }
  // Reached for combinations with no row, such as a tuple factor with 1-D arrays or a matrix
  // factor with offsets.
  refuseShapes(std::string("no kernel takes factor ") + factorWords(kind) + " with " +
               arraysText(arrays) + (withOffsets ? " and offsets" : ""));
}

}  // namespace zynpy
