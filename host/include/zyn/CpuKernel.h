// A kernel computed on the CPU by a range callback: the host hands the callback index ranges,
// one at a time or split across threads. Both ways first check, through configure(), that
// every parameter is bound, and throw before any range runs when one is not.
#pragma once

#include "zyn/Callback.h"
#include "zyn/Export.h"
#include "zyn/IndexRange.h"
#include "zyn/Kernel.h"

namespace zyn {

using RangeCallback = Callback1<IndexRangeT<unsigned int>>;

class ZYN_CORE_API CpuKernel : public Kernel {
 public:
  // Calls the range callback once with range, on this thread.
  void runRange(IndexRangeT<unsigned int> range);
  // Calls the range callback over domain: split into contiguous ranges of at least grainSize
  // indices (0: the host chooses) on up to threads threads (0: all cores) where the ranges
  // compute what domain as one range computes, else once with domain on this thread. Throws
  // std::invalid_argument for more threads than the host supports. An empty domain makes no
  // call. A reversed domain (begin past end) of a kernel with offset parameters is one call
  // with that range, which the kernel shifts and cuts as it does any range; any other kernel
  // refuses it with std::invalid_argument.
  void runDomain(IndexRangeT<unsigned int> domain, unsigned threads, unsigned grainSize);

 protected:
  CpuKernel(const Name& name, RangeCallback rangeCallback);
  ~CpuKernel() override;

 private:
  RangeCallback m_rangeCallback;
};

}  // namespace zyn
