// The element types that zyn-run's buffers hold: the host's table of them
// (zynhost/ElementTypes.h) under the names zyn-run's sources use.
#pragma once

#include <cstddef>
#include <optional>
#include <string_view>

#include "zynhost/ElementTypes.h"

namespace zynrun {

using zynhost::ElementType;

inline std::string_view typeName(ElementType type) { return zynhost::elementType(type).name; }
// Bytes of one element: 8, 32, 4 or 96.
inline std::size_t elementSize(ElementType type) { return zynhost::elementType(type).bytes(); }
inline const zynData::AbstractFormat* hostFormat(ElementType type) {
  return zynhost::formatOf(type);
}

using zynhost::elementTypeNamed;
using zynhost::elementTypeOf;

// "Real, Vec3, UInt or Matrix3x3", for messages.
inline constexpr std::string_view kTypeNames = zynhost::kElementTypeNames;

}  // namespace zynrun
