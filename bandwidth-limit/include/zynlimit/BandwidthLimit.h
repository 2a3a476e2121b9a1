// The streaming limit for a kernel's traffic: over n elements it reads readDoubles doubles per
// element that it only reads, and reads and writes writtenDoubles per element that it writes,
// as whole-array AXPY kernels do, with the widest vector loop the processor has (limitReals of
// zynlimit/LimitLoops.h). Its rate is what a kernel moving the same bytes could reach at best.
#pragma once

#include <vector>

namespace zynlimit {

class BandwidthLimit {
 public:
  BandwidthLimit(unsigned n, unsigned readDoubles, unsigned writtenDoubles);

  // One pass over all n elements, split over threads threads (0: all cores) as the host
  // splits a kernel's domain. Throws std::invalid_argument for more threads than the host
  // supports.
  void run(unsigned threads);
  // Bytes one pass moves: the doubles read, plus the written ones twice.
  double bytesMoved() const;

 private:
  // The elements [begin, end) of one pass.
  void runPart(unsigned begin, unsigned end);

  unsigned m_n;
  unsigned m_readDoubles;
  unsigned m_writtenDoubles;
  std::vector<double> m_read;
  std::vector<double> m_written;
};

}  // namespace zynlimit
