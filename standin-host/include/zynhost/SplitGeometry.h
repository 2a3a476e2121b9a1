// Where a domain's parts begin: contiguous parts of about equal size whose inner boundaries
// fall on elements of the written array that begin a cache line, so that no two threads write
// one line.
#pragma once

#include <cstddef>

#include "zyn/Export.h"
#include "zyn/IndexRange.h"

namespace zynhost {

// Where part boundaries go: at elements of the array at base, stride bytes apart, that begin a
// cache line (where the stride allows it).
struct PartLayout {
  const void* base = nullptr;
  std::size_t stride = 1;
};

// The first index of part k of parts of domain: contiguous parts of about equal size, each
// inner boundary moved down to the nearest element of layout that begins a cache line.
ZYN_CORE_API unsigned partBegin(zyn::IndexRangeT<unsigned> domain, unsigned parts, unsigned k,
                                const PartLayout& layout);

}  // namespace zynhost
