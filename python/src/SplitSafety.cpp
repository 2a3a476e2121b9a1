/*
 * Judges from addresses, element sizes and offsets whether parts of a domain may run at once.
 * extentsOf() turns the bound parameters into byte intervals; splitsSafely() tests each written
 * one against the others, then each array's offset against the domain, and stops at the first
 * conflict. The answer holds only for the bindings and offset values present at the call.
 */
#include "SplitSafety.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "zyn/Parameter.h"

namespace zynpy {

namespace {

constexpr std::string_view kOffsetSuffix = "Offset";

bool isOffset(const zyn::Parameter& parameter) {
  return dynamic_cast<const zyn::ScalarParameter*>(&parameter) != nullptr &&
         parameter.getFormat() != nullptr && parameter.getFormat()->getTypeName() == "UInt" &&
         std::string_view(parameter.getName().c_str()).ends_with(kOffsetSuffix);
}

// The bytes a parameter is bound to, and for an array its element size and index offset.
struct Extent {
  const zyn::Parameter* parameter;
  std::uintptr_t begin;
  std::uintptr_t end;
  std::size_t elementSize;
  std::uint32_t offset;
  bool isArray;
};

// An array named a takes its offset from the UInt scalar aOffset; without such a scalar the offset
// counts as 0.
std::uint32_t offsetOf(const zyn::Task& kernel, const zyn::Parameter& array) {
  const std::string name = std::string(array.getName().c_str()) + std::string(kOffsetSuffix);
  const zyn::Parameter* offset = kernel.findParameter(name.c_str());
  if (offset == nullptr || !isOffset(*offset)) {
    return 0;
  }
  return *static_cast<const std::uint32_t*>(
      static_cast<const zyn::ScalarParameter*>(offset)->getValue());
}

std::vector<Extent> extentsOf(const zyn::Task& kernel) {
  std::vector<Extent> extents;
  for (const zyn::Parameter* parameter : kernel.getParameters()) {
    const std::size_t size = parameter->getFormat()->getElementSize();
    if (const auto* array = dynamic_cast<const zyn::ArrayParameter*>(parameter)) {
      const auto begin = reinterpret_cast<std::uintptr_t>(array->getData());
      extents.push_back({parameter, begin, begin + array->getRange().size() * size, size,
                         offsetOf(kernel, *parameter), true});
    } else if (const auto* scalar = dynamic_cast<const zyn::ScalarParameter*>(parameter)) {
      const auto begin = reinterpret_cast<std::uintptr_t>(scalar->getValue());
      extents.push_back({parameter, begin, begin + size, size, 0, false});
    }
  }
  return extents;
}

bool overlapSafely(const Extent& written, const Extent& other) {
  // The ends are exclusive, so intervals [0, 80) and [80, 160) touch without overlapping.
  const bool overlap = written.begin < other.end && other.begin < written.end;
  if (!overlap) {
    return true;
  }
  // With equal start, element size and offset, index i means the same bytes in both arrays, so no
  // part touches another's elements. Were one array of doubles to start 8 bytes later, its index 0
  // would be the other's index 1, possibly written by another part. An overlapping scalar fails,
  // as every part may read it.
  return other.isArray && other.begin == written.begin &&
         other.elementSize == written.elementSize && other.offset == written.offset;
}

// Sums are taken in 64 bits so that they cannot wrap themselves. With offset 4294967290, domain
// [0, 10) starts below 2^32 and ends at 4294967300, so it wraps inside; [6, 10) starts at 2^32 and
// is wrapped throughout, which is no conflict. An end of exactly 2^32 counts as wrapping.
bool wrapsInside(zyn::IndexRangeT<unsigned> domain, std::uint32_t offset) {
  constexpr std::uint64_t kIndices = std::uint64_t{1} << 32;
  return std::uint64_t{domain.begin()} + offset < kIndices &&
         std::uint64_t{domain.end()} + offset >= kIndices;
}

}  // namespace

bool hasOffsets(const zyn::Task& kernel) {
  for (const zyn::Parameter* parameter : kernel.getParameters()) {
    if (isOffset(*parameter)) {
      return true;
    }
  }
  return false;
}

bool splitsSafely(const zyn::Task& kernel, zyn::IndexRangeT<unsigned> domain) {
  const std::vector<Extent> extents = extentsOf(kernel);
  for (const Extent& written : extents) {
    // Compared with the whole mask, because a non-zero test would also accept flags holding just
    // part of it.
    if ((written.parameter->getAccessFlags() & zyn::kReadWrite) != zyn::kReadWrite) {
      continue;
    }
    for (const Extent& other : extents) {
      if (&other != &written && !overlapSafely(written, other)) {
        return false;
      }
    }
  }
  for (const Extent& extent : extents) {
    if (extent.isArray && wrapsInside(domain, extent.offset)) {
      return false;
    }
  }
  return true;
}

}  // namespace zynpy
