// Element values written in JSON, as jobs give them and summaries print them: a Real is a
// number or "nan", "inf", "-inf"; a UInt an integer from 0 to 4294967295; a Vec3 [x, y, z] or
// [x, y, z, w] (w is 0 when left out); a Matrix3x3 three rows of 3 or 4 Reals.
#pragma once

#include <cstddef>
#include <cstdint>

#include "ElementType.h"
#include "JsonText.h"
#include "Location.h"

namespace zynrun {

double readReal(const Json& value, const Location& at);
std::uint32_t readUInt(const Json& value, const Location& at);
// Stores the element that value gives into element (elementSize(type) bytes); throws a
// UserError at at when value is not an element of type.
void readElement(const Json& value, ElementType type, std::byte* element, const Location& at);

// Every double of the element, padding included, so that the printed value is its storage.
Json elementJson(ElementType type, const std::byte* element);

}  // namespace zynrun
