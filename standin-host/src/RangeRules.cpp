/*
 * Decides whether a task can run on an index range and words the refusal. The constructor collects
 * the task's arrays, check compares a range with their current sizes, and refusalText turns the
 * result into a message. The parameters must outlive the RangeRules, which keeps pointers to them.
 */
#include "zynhost/RangeRules.h"

#include "HookState.h"
#include "zynhost/OffsetConvention.h"

namespace zynhost {

std::string rangeText(zyn::IndexRangeT<unsigned> range) {
  std::string text = "[";
  text.append(std::to_string(range.begin())).append(", ");
  return text.append(std::to_string(range.end())).append(")");
}

std::string refusalText(const RangeCheck& check, zyn::IndexRangeT<unsigned> range,
                        std::string_view arrayDetail) {
  switch (check.fault) {
    case RangeFault::None:
      return {};
    case RangeFault::Reversed:
      return "range " + rangeText(range) + " has its begin past its end";
    case RangeFault::PastAnArray: {
      const HostInspection inspection;
      // Read anew, so the message gives the array's present size; a count of 5 ends in "5
      // elements)".
      const unsigned count = check.array->getRange().size();
      return "range " + rangeText(range) + " reaches past array \"" +
             check.array->getName().c_str() + "\" (" + std::string(arrayDetail) +
             std::to_string(count) + (count == 1 ? " element)" : " elements)");
    }
  }
  return {};
}

// Parameters added to the task afterwards are not seen. m_target stays null if "target" is missing
// or is not an array.
RangeRules::RangeRules(const zyn::Task& task)
    : m_takesAnyRange(hasOffsetParameters(task)),
      m_target(dynamic_cast<const zyn::ArrayParameter*>(task.findParameter("target"))) {
  for (const zyn::Parameter* parameter : task.getParameters()) {
    if (const auto* array = dynamic_cast<const zyn::ArrayParameter*>(parameter)) {
      m_arrays.push_back(array);
    }
  }
}

std::optional<zyn::IndexRangeT<unsigned>> RangeRules::defaultDomain() const {
  if (m_target == nullptr) {
    return std::nullopt;
  }
  const HostInspection inspection;
  return zyn::IndexRangeT<unsigned>(0, m_target->getRange().size());
}

RangeCheck RangeRules::check(zyn::IndexRangeT<unsigned> range) const {
  // With an offset parameter even a reversed range passes, as the indices are shifted before use.
  if (m_takesAnyRange) {
    return {RangeFault::None, nullptr};
  }
  // Must come before the loop, which looks at the end alone: [5, 3) would pass an array of 4.
  if (range.begin() > range.end()) {
    return {RangeFault::Reversed, nullptr};
  }
  const HostInspection inspection;
  for (const zyn::ArrayParameter* array : m_arrays) {
    // An array of 5 takes [0, 5) but refuses [0, 6), and also the empty [9, 9).
    if (array->getRange().size() < range.end()) {
      return {RangeFault::PastAnArray, array};
    }
  }
  return {RangeFault::None, nullptr};
}

}  // namespace zynhost
