// A half-open range [begin, end) of element indices. Both indices are stored as given,
// also when begin > end; such a range has size 0.
#pragma once

namespace zyn {

template <class Index>
class IndexRangeT {
 public:
  IndexRangeT() = default;
  IndexRangeT(Index begin, Index end) : m_begin(begin), m_end(end) {}

  // The first index, writable in place.
  Index& begin() { return m_begin; }
  Index begin() const { return m_begin; }
  // The index one past the last, writable in place.
  Index& end() { return m_end; }
  Index end() const { return m_end; }
  // The number of indices in the range.
  Index size() const { return m_begin < m_end ? m_end - m_begin : Index{0}; }

 private:
  Index m_begin{};
  Index m_end{};
};

}  // namespace zyn
