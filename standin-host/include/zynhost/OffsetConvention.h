// What a host infers from a kernel's parameters about offsets, the one convention it relies on:
// a scalar parameter of data type "UInt" named NAME + "Offset" shifts the array parameter NAME.
// A range call then reaches, in each array, the window [begin + offset, end + offset), both
// sums modulo 2^32, each cut to the array's element count (an array without an offset
// parameter has offset 0), and pairs the n-th elements of all windows: it updates as many
// target elements as the shortest window holds.
#pragma once

#include <cstdint>
#include <string_view>

#include "zyn/Export.h"
#include "zyn/IndexRange.h"
#include "zyn/Task.h"

namespace zynhost {

inline constexpr std::string_view kOffsetSuffix = "Offset";

// True if parameter is an offset by the convention: a UInt scalar whose name ends in "Offset".
ZYN_CORE_API bool isOffsetParameter(const zyn::Parameter& parameter);
// True if any parameter of task is an offset.
ZYN_CORE_API bool hasOffsetParameters(const zyn::Task& task);
// The current value of array's offset parameter in task; 0 without one or while it is unbound.
ZYN_CORE_API unsigned offsetOf(const zyn::Task& task, const zyn::ArrayParameter& array);
// Where that value is, as bound now; null without an offset parameter or while it is unbound.
ZYN_CORE_API const unsigned* offsetAddressOf(const zyn::Task& task,
                                             const zyn::ArrayParameter& array);

// [begin + offset, end + offset) modulo 2^32, each index then cut to count.
ZYN_CORE_API zyn::IndexRangeT<unsigned> windowOf(zyn::IndexRangeT<unsigned> range, unsigned offset,
                                                 unsigned count);
// True if the shifted indices of a non-empty range pass 2^32 inside it: the window of the
// whole range then differs from the windows of its parts put together.
ZYN_CORE_API bool windowWraps(zyn::IndexRangeT<unsigned> range, unsigned offset);

// How many target elements one call of task with range updates: the shortest window over its
// array parameters, 0 without any.
ZYN_CORE_API std::uint64_t elementsUpdated(const zyn::Task& task, zyn::IndexRangeT<unsigned> range);

}  // namespace zynhost
