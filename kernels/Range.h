// The index range that the host hands to a kernel's computeRange: [begin, end).
#pragma once

#include "zyn/IndexRange.h"

namespace axpy {

using Range = zyn::IndexRangeT<unsigned int>;

}  // namespace axpy
