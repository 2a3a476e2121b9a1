/*
 * Translates a parameter's host format into NumPy terms by looking its type name up in the host's
 * element table, and supplies the text helpers that error messages are built from. layoutOf is the
 * entry point, and it returns only layouts whose size agrees with the host's.
 */
#include "ElementLayout.h"

#include <cstdint>
#include <optional>

#include "NumpyAdapter.h"
#include "zynhost/ElementTypes.h"

namespace zynpy {

namespace py = pybind11;

// A Matrix3x3 of float64 takes 8 * 3 * 4 = 96 bytes; with no trailing dimensions the result is the
// size of one number.
std::size_t ElementLayout::bytes() const {
  std::size_t size = static_cast<std::size_t>(factsOf(dtype).itemSize);
  for (py::ssize_t extent : trailing) {
    size *= static_cast<std::size_t>(extent);
  }
  return size;
}

std::string ElementLayout::dtypeText() const { return textOf(dtype); }

std::string ElementLayout::shapeText() const {
  const std::vector<std::size_t> extents(trailing.begin(), trailing.end());
  return zynhost::arrayShapeText(extents);
}

std::string textOf(const py::handle& value) { return py::str(value).cast<std::string>(); }

std::string typeNameOf(const py::handle& value) {
  return textOf(value.get_type().attr("__name__"));
}

std::string parameterText(const zyn::Parameter& parameter) {
  return std::string("parameter \"") + parameter.getName().c_str() + "\"";
}

ElementLayout layoutOf(const zyn::Parameter& parameter) {
  const zynData::AbstractFormat* format = parameter.getFormat();
  const std::string type = format != nullptr ? format->getTypeName() : std::string();
  const std::optional<zynhost::ElementType> known = zynhost::elementTypeNamed(type);
  if (!known) {
    throw py::type_error(parameterText(parameter) + " has format \"" + type +
                         "\", which has no NumPy layout here");
  }
  const zynhost::ElementTypeInfo& info = zynhost::elementType(*known);
  // The layout keeps a bare pointer to the table's name, not a copy, so the name must outlive the
  // layout and end in a null character.
  ElementLayout layout{info.name.data(),
                       info.number == zynhost::Number::Double ? py::dtype::of<double>()
                                                              : py::dtype::of<std::uint32_t>(),
                       {info.shape.begin(), info.shape.end()}};
  // Kernel and NumPy must step through memory alike; with differing sizes, element 1 would already
  // lie at different addresses.
  if (layout.bytes() != format->getElementSize()) {
    throw py::type_error(parameterText(parameter) + ": the host stores a " + type + " in " +
                         std::to_string(format->getElementSize()) + " bytes, not " +
                         std::to_string(layout.bytes()));
  }
  return layout;
}

}  // namespace zynpy
