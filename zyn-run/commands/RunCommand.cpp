#include "RunCommand.h"

#include <chrono>
#include <iostream>

#include "DomainRequest.h"
#include "Implementations.h"
#include "JobBinding.h"
#include "JobBuffers.h"
#include "OutputFiles.h"
#include "OutputPause.h"
#include "RunSummary.h"
#include "StandardOutput.h"
#include "Wording.h"
#include "zynhost/HostedKernel.h"
#include "zynhost/OffsetConvention.h"
#include "zynhost/PluginRegistry.h"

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

void runJob(const RunOptions& options) {
  const Job job = readJob(options.job);
  zyn::AbstractTaskPluginImplementation& implementation =
      findImplementation(job.implementation, job.at("implementation"));
  BufferSet buffers = loadBuffers(job);
  checkOutputDestinations(job);

  zynhost::HostedKernel hosted(implementation);
  zyn::CpuKernel& kernel = hosted.get();
  bindKernel(kernel, job, buffers);
  RunSummary summary{zynhost::qualifiedName(implementation),
                     planRuns(job, kernel, buffers),
                     threadsAskedFor(options.threads),
                     {},
                     0,
                     0.0};
  if (summary.plan.overThreads) {
    summary.domain =
        zynhost::planDomain(kernel, summary.plan.ranges.front(), options.threads, kGrainSize);
  }
  // Counted before the run, from the bindings and offsets as they stand. A domain counts as
  // one range: the host splits it only where its parts compute what the one range computes,
  // and runs a reversed one as one range.
  for (Range range : summary.plan.ranges) {
    summary.elementsUpdated += zynhost::elementsUpdated(kernel, range);
  }
  summary.seconds = secondsToRun(kernel, summary.plan, options.threads);

  // Built before the first output is moved into place, and written while the old files are
  // still kept: a run either reports what it did or changes no file.
  const std::string report = runSummaryText(summary, job, buffers, options.json);
  OutputOptions outputs;
  outputs.sync = options.sync;
  outputs.watch = outputPause();
  outputs.waiting = [](const std::string& folder) {
    std::cerr << "zyn-run: waiting for another run's commit in " << printable(folder) << std::endl;
  };
  outputs.publish = [&report] { writeToStandardOutput(report); };
  writeOutputs(job, buffers, outputs);
}

}  // namespace zynrun
