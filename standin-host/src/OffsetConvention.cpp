/*
 * Applies the convention that a UInt scalar named after an array, plus a suffix, shifts the
 * indices a kernel uses in that array. offsetOf finds the shift, windowOf applies it and clips to
 * the array, and elementsUpdated takes the smallest window over the task's arrays. The host's
 * reads here are made inside a HostInspection.
 */
#include "zynhost/OffsetConvention.h"

#include <algorithm>
#include <limits>
#include <string>

#include "HookState.h"

namespace zynhost {

bool isOffsetParameter(const zyn::Parameter& parameter) {
  return dynamic_cast<const zyn::ScalarParameter*>(&parameter) != nullptr &&
         parameter.getFormat() != nullptr && parameter.getFormat()->getTypeName() == "UInt" &&
         std::string_view(parameter.getName().c_str()).ends_with(kOffsetSuffix);
}

bool hasOffsetParameters(const zyn::Task& task) {
  return std::any_of(task.getParameters().begin(), task.getParameters().end(),
                     [](const zyn::Parameter* parameter) { return isOffsetParameter(*parameter); });
}

// Null if the array has no offset parameter or it is not bound yet. The address is that of the
// value in use now; a later _bind or setValue can put the value elsewhere.
const unsigned* offsetAddressOf(const zyn::Task& task, const zyn::ArrayParameter& array) {
  const std::string name = std::string(array.getName().c_str()) + std::string(kOffsetSuffix);
  const zyn::Parameter* offset = task.findParameter(name.c_str());
  if (offset == nullptr || !isOffsetParameter(*offset) || !offset->isValid()) {
    return nullptr;
  }
  const HostInspection inspection;
  // The static_cast holds because isOffsetParameter has already tested the type with dynamic_cast.
  return static_cast<const unsigned*>(static_cast<const zyn::ScalarParameter*>(offset)->getValue());
}

unsigned offsetOf(const zyn::Task& task, const zyn::ArrayParameter& array) {
  const unsigned* offset = offsetAddressOf(task, array);
  return offset != nullptr ? *offset : 0;
}

// Range [2, 6) with offset 3 and count 7 gives [5, 7). The sums wrap at 2^32, so an offset of 2^32
// - 1 acts as -1 and gives [1, 5).
zyn::IndexRangeT<unsigned> windowOf(zyn::IndexRangeT<unsigned> range, unsigned offset,
                                    unsigned count) {
  return {std::min(range.begin() + offset, count), std::min(range.end() + offset, count)};
}

// True if the shift carries the end past 2^32 but not the begin: [2, 6) wraps with offset 2^32 -
// 4, but with 2^32 - 1 both ends wrap and the window stays in one piece.
bool windowWraps(zyn::IndexRangeT<unsigned> range, unsigned offset) {
  constexpr std::uint64_t kWrap = std::uint64_t{1} << 32;
  return range.size() != 0 && std::uint64_t{range.begin()} + offset < kWrap &&
         std::uint64_t{range.end()} + offset >= kWrap;
}

std::uint64_t elementsUpdated(const zyn::Task& task, zyn::IndexRangeT<unsigned> range) {
  const HostInspection inspection;
  bool anyArray = false;
  unsigned updated = std::numeric_limits<unsigned>::max();
  for (const zyn::Parameter* parameter : task.getParameters()) {
    if (const auto* array = dynamic_cast<const zyn::ArrayParameter*>(parameter)) {
      anyArray = true;
      updated = std::min(updated,
                         windowOf(range, offsetOf(task, *array), array->getRange().size()).size());
    }
  }
  // Without an array, updated still holds its starting maximum, hence the separate flag.
  return anyArray ? updated : 0;
}

}  // namespace zynhost
