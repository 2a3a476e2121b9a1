// The element types the host stores, one table for every front end: each type's name, the
// numbers one element is made of and the shape an array of them has after its element count.
// Real is a double, UInt an unsigned 32-bit integer, Vec3 four doubles (x, y, z and a fourth
// that no kernel uses) and Matrix3x3 three rows of four doubles.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "zyn/Export.h"
#include "zyn/zynData/AbstractFormat.h"

namespace zynhost {

enum class ElementType { Real, Vec3, UInt, Matrix3x3 };

// The kind of number an element is made of.
enum class Number { Double, UInt32 };

struct ElementTypeInfo {
  ElementType type;
  std::string_view name;               // the data type's name, "Vec3"
  Number number;                       // what each number is
  std::size_t numbers;                 // numbers in one element: 1, 4, 1 or 12
  std::span<const std::size_t> shape;  // extents after the element count: {}, {4}, {} or {3, 4}

  // Bytes of one element: 8, 32, 4 or 96.
  std::size_t bytes() const {
    return numbers * (number == Number::Double ? sizeof(double) : sizeof(std::uint32_t));
  }
};

// Every type, in the order of ElementType.
ZYN_CORE_API std::span<const ElementTypeInfo> elementTypes();
ZYN_CORE_API const ElementTypeInfo& elementType(ElementType type);
// The type of that name, or none.
ZYN_CORE_API std::optional<ElementType> elementTypeNamed(std::string_view name);
// The host's format for type: the one zynData::getOrCreateType gives for its name.
ZYN_CORE_API const zynData::AbstractFormat* formatOf(ElementType type);
// The type whose host format is format (compared by address), or none, also for null.
ZYN_CORE_API std::optional<ElementType> elementTypeOf(const zynData::AbstractFormat* format);

// "(n,)", "(n, 4)", "(n, 3, 4)": the shape of an array of n elements that have shape, for
// messages.
ZYN_CORE_API std::string arrayShapeText(std::span<const std::size_t> shape);

// "Real, Vec3, UInt or Matrix3x3", for messages.
inline constexpr std::string_view kElementTypeNames = "Real, Vec3, UInt or Matrix3x3";

}  // namespace zynhost
