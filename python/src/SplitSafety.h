// Whether a domain may be split into parts run at the same time with the same result as one
// range run in order: no written storage overlaps other bound storage except the same
// elements at the same index, no scalar is read from written storage, and no array's window
// wraps modulo 2^32 inside the domain.
#pragma once

#include "zyn/IndexRange.h"
#include "zyn/Task.h"

namespace zynpy {

// Every parameter of kernel must be bound.
bool splitsSafely(const zyn::Task& kernel, zyn::IndexRangeT<unsigned> domain);

// True for a kernel with an index offset: a UInt scalar named after an array plus "Offset".
bool hasOffsets(const zyn::Task& kernel);

}  // namespace zynpy
