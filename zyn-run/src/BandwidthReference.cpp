#include "BandwidthReference.h"

#include <tbb/blocked_range.h>
#include <tbb/parallel_for.h>
#include <tbb/task_arena.h>

#include <algorithm>

#include "Dispatch.h"

namespace zynrun {
namespace {

// Elements of a block, whose written doubles stay in the first-level cache (8 KB for Vec3).
constexpr unsigned kBlock = 256;

unsigned doublesFor(std::size_t bytes) {
  return static_cast<unsigned>((bytes + sizeof(double) - 1) / sizeof(double));
}

}  // namespace

BandwidthReference::BandwidthReference(unsigned n, const Traffic& traffic)
    : m_n(n),
      m_readDoubles(doublesFor(traffic.readOnlyBytes)),
      m_writtenDoubles(doublesFor(traffic.writtenBytes)),
      m_read(std::size_t{n} * m_readDoubles, 1.0),
      m_written(std::size_t{n} * m_writtenDoubles, 1.0) {}

void BandwidthReference::run(unsigned threads) {
  tbb::task_arena arena(static_cast<int>(threadCount(threads)));
  arena.execute([this] {
    tbb::parallel_for(tbb::blocked_range<unsigned>(0, m_n, kGrainSize),
                      [this](const tbb::blocked_range<unsigned>& part) {
                        for (unsigned begin = part.begin(); begin < part.end();) {
                          const unsigned end = begin + std::min(part.end() - begin, kBlock);
                          runBlock(begin, end);
                          begin = end;
                        }
                      });
  });
}

void BandwidthReference::runBlock(unsigned begin, unsigned end) {
  const std::size_t elements = end - begin;
  const std::size_t writtenLength = elements * m_writtenDoubles;
  const std::size_t readLength = elements * m_readDoubles;
  double* written = m_written.data() + std::size_t{begin} * m_writtenDoubles;
  const double* read = m_read.data() + std::size_t{begin} * m_readDoubles;
  // The block's read doubles are added to its written ones in passes of the written length;
  // passes after the first find the written doubles in the first-level cache.
  for (std::size_t done = 0; done < readLength;) {
    const std::size_t length = std::min(writtenLength, readLength - done);
    for (std::size_t j = 0; j < length; ++j) {
      written[j] = written[j] + read[done + j];
    }
    done += length;
  }
  // Written doubles left without a read double to add, when the kernel reads fewer than it
  // writes.
  for (std::size_t j = std::min(readLength, writtenLength); j < writtenLength; ++j) {
    written[j] = written[j] + 1.0;
  }
}

double BandwidthReference::bytesMoved() const {
  return static_cast<double>(m_n) * sizeof(double) * (m_readDoubles + 2.0 * m_writtenDoubles);
}

}  // namespace zynrun
