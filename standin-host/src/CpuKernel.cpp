#include "zyn/CpuKernel.h"

#include <cstdint>

#include "CheapClock.h"
#include "DomainSplit.h"
#include "zynhost/DomainThreads.h"

namespace zyn {
namespace {

// A call on one range is timed where the two clock reads are small beside its work, at a
// minimum part's worth of indices or more; shorter ones on the first such call of each thread
// and every kSampledCalls-th after it, so that their figure stays recent.
constexpr unsigned kSampledCalls = 16;
// Initial-exec: an offset from the thread pointer, not the general model's call of
// __tls_get_addr on every access, which a short call would feel; the four bytes fit the static
// space glibc keeps for modules that a process loads later (zynaxpy under Python).
__attribute__((tls_model("initial-exec"))) thread_local unsigned t_callsSinceTimed = 0;

bool timesOneRange(unsigned indices) {
  if (indices >= zynhost::kMinimumPart) {
    return true;
  }
  const bool timed = t_callsSinceTimed == 0;
  t_callsSinceTimed = (t_callsSinceTimed + 1) % kSampledCalls;
  return timed;
}

// Runs one range through run, recording its seconds where timesOneRange samples it.
template <class Run, class Record>
void runOneRange(IndexRangeT<unsigned int> range, const Run& run, const Record& record) {
  if (!timesOneRange(range.size())) {
    run(range);
    return;
  }
  const std::uint64_t start = zynhost::clockTicks();
  run(range);
  record(zynhost::secondsSince(start));
}

}  // namespace

CpuKernel::CpuKernel(const Name& name, RangeCallback rangeCallback)
    : Kernel(name), m_rangeCallback(std::move(rangeCallback)) {}
CpuKernel::~CpuKernel() = default;

void CpuKernel::runRange(IndexRangeT<unsigned int> range) {
  configure();
  runOneRange(range, m_rangeCallback, [this](double seconds) { setComputeTime(seconds); });
}

void CpuKernel::runDomain(IndexRangeT<unsigned int> domain, unsigned threads, unsigned grainSize) {
  configure();
  zynhost::checkThreads(threads);
  if (zynhost::belowTwoParts(domain.size(), grainSize)) {
    // Small domains, the most frequent, run here before any look at the bindings; a reversed
    // one, which has size 0, runs as the one range an offset kernel makes of it.
    if (domain.size() != 0 || zynhost::runsReversed(*this, domain)) {
      runOneRange(domain, m_rangeCallback, [this](double seconds) { setComputeTime(seconds); });
    }
    return;
  }
  // The domain holds at least two parts' worth of elements here.
  const zynhost::SplitDecision split = zynhost::decideSplit(*this, domain, threads, grainSize);
  const std::uint64_t start = zynhost::clockTicks();
  auto runPart = [this](IndexRangeT<unsigned int> part) { m_rangeCallback(part); };
  if (split.plan.parts < 2 || !zynhost::runInParts(domain, split.plan.parts, split.plan.threads,
                                                   split.layout, zynhost::PartWork(runPart))) {
    m_rangeCallback(domain);
  }
  setComputeTime(zynhost::secondsSince(start));
}

}  // namespace zyn
