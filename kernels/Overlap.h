// Byte-address tests that decide whether an optimised AXPY loop may stand in for the plain one.
// Optimised loops read a scalar factor once and may read source elements ahead of their writes,
// so they give the plain loop's bits only where no read of a call can see an earlier write of
// the same call.
#pragma once

#include <cstddef>
#include <cstdint>

namespace axpy {

// A half-open range of byte addresses [begin, end).
struct ByteSpan {
  std::uintptr_t begin;
  std::uintptr_t end;
};

// The bytes of count elements from first on.
template <class Element>
ByteSpan spanOf(const Element* first, std::size_t count) {
  const auto begin = reinterpret_cast<std::uintptr_t>(first);
  return {begin, begin + count * sizeof(Element)};
}

// True if a and b share at least one byte.
inline bool overlaps(ByteSpan a, ByteSpan b) { return a.begin < b.end && b.begin < a.end; }

// True if each element read from a is either the very element written in b at the same step
// or lies apart from all of b: spans of one element type that coincide or do not overlap.
inline bool sameOrApart(ByteSpan a, ByteSpan b) {
  return (a.begin == b.begin && a.end == b.end) || !overlaps(a, b);
}

// True if no read of a loop over these spans can see one of the loop's own writes, even when
// it reads the factor once and the source ahead of its writes: the source coincides with the
// target or lies apart from it, and the factor lies apart from it.
inline bool readsUntouchedByWrites(ByteSpan source, ByteSpan factor, ByteSpan target) {
  return sameOrApart(source, target) && !overlaps(factor, target);
}

}  // namespace axpy
