/*
 * One constant table ties each element type to its name, size and host format, and every function
 * here is a lookup in it. Lookups by type index the table directly; lookups by name or format scan
 * it and give none when no row matches.
 */
#include "ElementType.h"

#include <array>
#include <cstdint>

#include "zyn/Formats.h"
#include "zyn/Matrix3x3.h"
#include "zyn/Vec3.h"

namespace zynrun {
namespace {

struct TypeRow {
  ElementType type;
  std::string_view name;
  std::size_t size;
  const zynData::AbstractFormat* (*format)();
};

// The rows must stand in the order of the ElementType enumerators, because rowOf uses the
// enumerator's value as the index: UInt is 2 and so needs the third row.
constexpr std::array<TypeRow, 4> kTypes = {{
    {ElementType::Real, "Real", sizeof(double), zyn::realFormat},
    {ElementType::Vec3, "Vec3", sizeof(zyn::Vec3T<double>), zyn::vec3Format},
    {ElementType::UInt, "UInt", sizeof(std::uint32_t), zyn::uintFormat},
    {ElementType::Matrix3x3, "Matrix3x3", sizeof(zyn::Matrix3x3T<double>), zyn::matrix3x3Format},
}};

const TypeRow& rowOf(ElementType type) { return kTypes[static_cast<std::size_t>(type)]; }

}  // namespace

std::string_view typeName(ElementType type) { return rowOf(type).name; }
std::size_t elementSize(ElementType type) { return rowOf(type).size; }
const zynData::AbstractFormat* hostFormat(ElementType type) { return rowOf(type).format(); }

std::optional<ElementType> elementTypeNamed(std::string_view name) {
  for (const TypeRow& row : kTypes) {
    if (row.name == name) {
      return row.type;
    }
  }
  return std::nullopt;
}

std::optional<ElementType> elementTypeOf(const zynData::AbstractFormat* format) {
  if (format == nullptr) {
    return std::nullopt;
  }
  for (const TypeRow& row : kTypes) {
    if (row.format() == format) {
      return row.type;
    }
  }
  return std::nullopt;
}

}  // namespace zynrun
