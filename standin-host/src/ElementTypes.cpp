/*
 * Describes the element types the host handles, and finds one by enumerator, by name or by format
 * object. The table of rows holds the names, number kinds and shapes, while formatOf builds a
 * type's format on first request and returns the same object from then on. elementTypeOf relies on
 * that, because it recognises a format by its address.
 */
#include "zynhost/ElementTypes.h"

#include <array>
#include <cstdint>
#include <typeinfo>

#include "zyn/Matrix3x3.h"
#include "zyn/Vec3.h"

namespace zynhost {
namespace {

constexpr std::array<std::size_t, 1> kVec3Shape = {4};
constexpr std::array<std::size_t, 2> kMatrixShape = {3, 4};

// elementType uses the enumerator's value as an index into this table, so the rows must stand in
// enumerator order. A new type needs a row here and a case in formatOf.
constexpr std::array<ElementTypeInfo, 4> kTypes = {{
    {ElementType::Real, "Real", Number::Double, 1, {}},
    {ElementType::Vec3, "Vec3", Number::Double, 4, kVec3Shape},
    {ElementType::UInt, "UInt", Number::UInt32, 1, {}},
    {ElementType::Matrix3x3, "Matrix3x3", Number::Double, 12, kMatrixShape},
}};

// The storage types whose run-time type names the formats carry, as the plugin matches them.
static_assert(sizeof(zyn::Vec3T<double>) == 4 * sizeof(double));
static_assert(sizeof(zyn::Matrix3x3T<double>) == 12 * sizeof(double));

// The static belongs to the Storage instantiation, so type counts only in the first call. Two
// element types sharing one Storage would also share the first one's name and address.
template <class Storage>
const zynData::AbstractFormat* staticFormat(ElementType type) {
  static const zynData::AbstractFormat format(zyn::ZynString(elementType(type).name),
                                              typeid(Storage).name(), sizeof(Storage));
  return &format;
}

}  // namespace

// The shape {3, 4} gives "(n, 3, 4)"; an empty one gives "(n,)", with the comma Python puts in a
// one-element tuple.
std::string arrayShapeText(std::span<const std::size_t> shape) {
  std::string text = "(n";
  for (std::size_t extent : shape) {
    text += ", " + std::to_string(extent);
  }
  return text + (shape.empty() ? ",)" : ")");
}

std::span<const ElementTypeInfo> elementTypes() { return kTypes; }

const ElementTypeInfo& elementType(ElementType type) {
  return kTypes[static_cast<std::size_t>(type)];
}

std::optional<ElementType> elementTypeNamed(std::string_view name) {
  for (const ElementTypeInfo& row : kTypes) {
    if (row.name == name) {
      return row.type;
    }
  }
  return std::nullopt;
}

const zynData::AbstractFormat* formatOf(ElementType type) {
  switch (type) {
    case ElementType::Real:
      return staticFormat<double>(type);
    case ElementType::Vec3:
      return staticFormat<zyn::Vec3T<double>>(type);
    case ElementType::UInt:
      return staticFormat<unsigned int>(type);
    case ElementType::Matrix3x3:
      return staticFormat<zyn::Matrix3x3T<double>>(type);
  }
  return nullptr;
}

// A format with equal names at another address is not recognised and gives nullopt, as null does.
std::optional<ElementType> elementTypeOf(const zynData::AbstractFormat* format) {
  if (format == nullptr) {
    return std::nullopt;
  }
  for (const ElementTypeInfo& row : kTypes) {
    if (formatOf(row.type) == format) {
      return row.type;
    }
  }
  return std::nullopt;
}

}  // namespace zynhost
