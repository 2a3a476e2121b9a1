// References to buffer storage in a job's bindings: "@NAME" is the whole buffer NAME,
// "@NAME[i]" its element i and "@NAME[i].x" (or .y, .z, .w) one double of a Vec3 element.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "Location.h"

namespace zynrun {

struct BufferReference {
  std::string buffer;
  std::optional<std::uint64_t> index;
  std::optional<unsigned> component;  // 0 to 3 for x, y, z, w
};

// The reference that text gives, or none when text does not start with '@'. Throws a
// UserError at at when text starts with '@' but is not one of the three forms.
std::optional<BufferReference> parseBufferReference(std::string_view text, const Location& at);

}  // namespace zynrun
