#include "RunCommand.h"

#include <chrono>

#include "Dispatch.h"
#include "Implementations.h"
#include "JobBinding.h"
#include "JobBuffers.h"
#include "OutputFiles.h"
#include "RunSummary.h"

namespace zynrun {
namespace {

double secondsToRun(zyn::CpuKernel& kernel, const RunPlan& plan, unsigned threads) {
  const auto start = std::chrono::steady_clock::now();
  if (plan.overThreads) {
    kernel.runDomain(plan.ranges.front(), threads, kGrainSize);
  } else {
    for (Range range : plan.ranges) {
      kernel.runRange(range);
    }
  }
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

}  // namespace

void runJob(const RunOptions& options, std::ostream& out) {
  const Job job = readJob(options.job);
  zyn::AbstractTaskPluginImplementation& implementation =
      findImplementation(job.implementation, job.at("implementation"));
  BufferSet buffers = loadBuffers(job);
  checkOutputDestinations(job);

  zyn::CountedRef<zyn::CpuKernel> kernel;
  createKernel(implementation, kernel);
  bindKernel(*kernel, job, buffers);
  RunSummary summary{qualifiedName(implementation), planRuns(job, *kernel, buffers),
                     threadCount(options.threads), 0, 0.0};
  // Counted before the run, from the bindings and offsets as they stand. A domain counts as
  // one range: the windows of its parts add up to the window of the whole.
  for (Range range : summary.plan.ranges) {
    summary.elementsUpdated += elementsUpdated(*kernel, range);
  }
  summary.seconds = secondsToRun(*kernel, summary.plan, summary.threads);

  writeOutputs(job, buffers);
  printRunSummary(out, summary, job, buffers, options.json);
}

}  // namespace zynrun
