#include "zynlimit/BandwidthLimit.h"

#include <algorithm>

#include "zynhost/DomainPlan.h"
#include "zynhost/DomainThreads.h"
#include "zynhost/WorkerPool.h"
#include "zynlimit/LimitLoops.h"

namespace zynlimit {
namespace {

// Elements of a block, whose written doubles stay in the first-level cache (8 KB for Vec3).
constexpr unsigned kBlock = 256;
// Added to written doubles that have no read double of their own, which are still read and
// written back.
const double kZeros[kBlock * 4] = {};

// written[j] := read[j] * 1 + written[j] for j < length, in the widest vectors there are.
void add(double* written, const double* read, std::size_t length) {
  limitReals(read, 1.0, written, 1, 0, length);
}

}  // namespace

BandwidthLimit::BandwidthLimit(unsigned n, unsigned readDoubles, unsigned writtenDoubles)
    : m_n(n),
      m_readDoubles(readDoubles),
      m_writtenDoubles(writtenDoubles),
      m_read(std::size_t{n} * readDoubles, 1.0),
      m_written(std::size_t{n} * writtenDoubles, 1.0) {}

void BandwidthLimit::run(unsigned threads) {
  const zyn::IndexRangeT<unsigned> domain(0, m_n);
  auto runRange = [this](zyn::IndexRangeT<unsigned> part) { runPart(part.begin(), part.end()); };
  const unsigned parts = zynhost::partCount(m_n, threads, 0);
  const zynhost::PartLayout layout{m_written.data(), m_writtenDoubles * sizeof(double)};
  if (parts < 2 || !zynhost::runInParts(domain, parts, zynhost::threadsFor(threads), layout,
                                        zynhost::PartWork(runRange))) {
    runRange(domain);
  }
}

void BandwidthLimit::runPart(unsigned begin, unsigned end) {
  for (unsigned blockBegin = begin; blockBegin < end; blockBegin += kBlock) {
    const std::size_t elements = std::min(end - blockBegin, kBlock);
    const std::size_t writtenLength = elements * m_writtenDoubles;
    const std::size_t readLength = elements * m_readDoubles;
    double* written = m_written.data() + std::size_t{blockBegin} * m_writtenDoubles;
    const double* read = m_read.data() + std::size_t{blockBegin} * m_readDoubles;
    // The block's read doubles are added to its written ones in passes of the written length;
    // passes after the first find the written doubles in the first-level cache.
    for (std::size_t done = 0; done < readLength;) {
      const std::size_t length = std::min(writtenLength, readLength - done);
      add(written, read + done, length);
      done += length;
    }
    // Written doubles left without a read double, when the kernel reads fewer than it writes.
    const std::size_t covered = std::min(readLength, writtenLength);
    for (std::size_t from = covered; from < writtenLength;) {
      const std::size_t length = std::min(writtenLength - from, std::size(kZeros));
      add(written + from, kZeros, length);
      from += length;
    }
  }
}

double BandwidthLimit::bytesMoved() const {
  return static_cast<double>(m_n) * sizeof(double) * (m_readDoubles + 2.0 * m_writtenDoubles);
}

}  // namespace zynlimit
