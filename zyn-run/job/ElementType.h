// The element types that zyn-run's buffers hold: their names, storage sizes and the host's
// formats for them. Real is a double, UInt a 32-bit unsigned integer, Vec3 four doubles
// (x, y, z, w) and Matrix3x3 three rows of four doubles.
#pragma once

#include <cstddef>
#include <optional>
#include <string_view>

#include "zyn/zynData/AbstractFormat.h"

namespace zynrun {

enum class ElementType { Real, Vec3, UInt, Matrix3x3 };

std::string_view typeName(ElementType type);
// Bytes of one element: 8, 32, 4 or 96.
std::size_t elementSize(ElementType type);
const zynData::AbstractFormat* hostFormat(ElementType type);

// The type of that name, or none.
std::optional<ElementType> elementTypeNamed(std::string_view name);
// The type whose host format is format (compared by address), or none.
std::optional<ElementType> elementTypeOf(const zynData::AbstractFormat* format);

// "Real, Vec3, UInt or Matrix3x3", for messages.
inline constexpr std::string_view kTypeNames = "Real, Vec3, UInt or Matrix3x3";

}  // namespace zynrun
