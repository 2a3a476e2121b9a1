// The ranges a host may hand a kernel, and the domain it runs when its caller names none. A
// kernel with offset parameters (zynhost/OffsetConvention.h) shifts each range per array and
// cuts it to the array, so it takes any range; any other kernel relies on its host to keep each
// range inside every array bound to it. A domain follows the same rule as a range.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "zyn/Export.h"
#include "zyn/IndexRange.h"
#include "zyn/Task.h"

namespace zynhost {

// Why a range may not be handed to a kernel.
enum class RangeFault {
  None,
  Reversed,     // its begin is past its end
  PastAnArray,  // it reaches past the last element of a bound array
};

struct RangeCheck {
  RangeFault fault;
  const zyn::ArrayParameter* array;  // for PastAnArray the first such array, otherwise null
};

// "[begin, end)".
ZYN_CORE_API std::string rangeText(zyn::IndexRangeT<unsigned> range);
// Why check refuses range, for people: "range [3, 2) has its begin past its end" or "range
// [0, 5) reaches past array "source" (4 elements)"; arrayDetail goes before the element count
// ("buffer "src", "). Empty for RangeFault::None.
ZYN_CORE_API std::string refusalText(const RangeCheck& check, zyn::IndexRangeT<unsigned> range,
                                     std::string_view arrayDetail = {});

// The rules for one task whose parameters are all added, as a kernel's are once it is made.
class ZYN_CORE_API RangeRules {
 public:
  explicit RangeRules(const zyn::Task& task);

  // [0, element count of the array parameter "target") as bound now, or nothing when the task
  // has no array parameter "target".
  std::optional<zyn::IndexRangeT<unsigned>> defaultDomain() const;
  // Whether range may be handed to the task with its arrays as bound now.
  RangeCheck check(zyn::IndexRangeT<unsigned> range) const;

 private:
  bool m_takesAnyRange;
  const zyn::ArrayParameter* m_target;
  std::vector<const zyn::ArrayParameter*> m_arrays;
};

}  // namespace zynhost
