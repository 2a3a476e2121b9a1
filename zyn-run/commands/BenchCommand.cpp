/*
 * Times each chosen kernel on synthetic data, then times a memory reference with the same batch
 * helpers, and reports the two rates side by side. The number of calls in a batch is settled
 * first, and the median over several such batches follows. Rates are derived once, as JSON, and
 * the table takes the derived figures from there, so both forms of output agree.
 */
#include "BenchCommand.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <ostream>

#include "BandwidthReference.h"
#include "DomainRequest.h"
#include "Implementations.h"
#include "JsonText.h"
#include "NumberText.h"
#include "TextTable.h"
#include "UserError.h"
#include "zynhost/DomainPlan.h"
#include "zynhost/HostedKernel.h"
#include "zynhost/PluginRegistry.h"

namespace zynrun {
namespace {

struct BenchResult {
  std::string implementation;
  unsigned n;
  unsigned parts;
  unsigned threadsUsed;
  // This count is the kernel's; the reference gets a count of its own, which is not reported.
  unsigned callsPerBatch;
  double medianSeconds;
  double bytesPerSecond;
  double limitBytesPerSecond;
};

// A batch lasts at least this long, so that the clock reads around it are a small share of it.
constexpr std::chrono::milliseconds kBatchTime(1);

// Gives the time of all the calls together; callers divide by calls.
template <class Work>
double seconds(unsigned calls, Work&& work) {
  const auto start = std::chrono::steady_clock::now();
  for (unsigned i = 0; i < calls; ++i) {
    work();
  }
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// Calls of work that last kBatchTime or more, found by doubling from one untimed call. A batch
// that the system slowed down stops the doubling early, so the count grows to what the fastest
// of a few more batches of that size takes per call.
template <class Work>
unsigned callsPerBatch(Work&& work) {
  // The cap ends the doubling even for work too short to measure, and keeps calls within unsigned.
  constexpr unsigned kMaxCalls = 1u << 30;
  constexpr int kCheckBatches = 3;
  const double batchSeconds = std::chrono::duration<double>(kBatchTime).count();
  // The first call may pay for one-time costs, such as starting threads, so it stays out of the
  // timing.
  work();
  unsigned calls = 1;
  // For work of 3 µs a call, 256 calls take 768 µs and 512 take 1536 µs, so the doubling stops at
  // 512.
  while (seconds(calls, work) < batchSeconds && calls < kMaxCalls) {
    calls *= 2;
  }
  double fastest = seconds(calls, work) / calls;
  for (int i = 1; i < kCheckBatches; ++i) {
    fastest = std::min(fastest, seconds(calls, work) / calls);
  }
  // If a stall ended the doubling at 64 calls and the fastest batch shows 3 µs a call, the count
  // becomes ceil(1000 / 3) = 334. The count never drops below what the doubling found. Clamping
  // happens in double, before the cast, so even a quotient made infinite by a measured time of
  // zero ends at kMaxCalls.
  return static_cast<unsigned>(std::clamp(std::ceil(batchSeconds / fastest),
                                          static_cast<double>(calls),
                                          static_cast<double>(kMaxCalls)));
}

// The median over repeat batches of calls of work of the batch's time per call.
template <class Work>
double medianSeconds(unsigned repeat, unsigned calls, Work&& work) {
  // Needs repeat of at least 1, which the command line's check ensures. Five times give times[2];
  // four give the mean of times[1] and times[2].
  std::vector<double> times;
  for (unsigned i = 0; i < repeat; ++i) {
    times.push_back(seconds(calls, work) / calls);
  }
  std::sort(times.begin(), times.end());
  const std::size_t middle = times.size() / 2;
  return times.size() % 2 == 1 ? times[middle] : (times[middle - 1] + times[middle]) / 2.0;
}

BenchResult bench(zyn::AbstractTaskPluginImplementation& implementation, unsigned n,
                  const BenchOptions& options) {
  BenchResult result{zynhost::qualifiedName(implementation), n, 1, 1, 0, 0.0, 0.0, 0.0};
  Traffic traffic;
  {
    // The kernel and its data live only in this block, so they are gone before the reference is
    // built and timed. What is needed later is copied out to traffic and result.
    zynhost::HostedKernel kernel(implementation);
    const SyntheticData data(kernel.get(), n, options.align, Location(result.implementation));
    traffic = data.traffic();
    if (traffic.writtenBytes == 0) {
      throw errorAt(result.implementation, "the kernel writes no array, which the bench needs");
    }
    const zyn::IndexRangeT<unsigned> domain(0, n);
    // The plan is asked for with the same domain, threads and grain as the timed call below. Keep
    // the two in step, or the reported parts and threads describe a different run.
    const zynhost::DomainPlan plan =
        zynhost::planDomain(kernel.get(), domain, options.threads, kGrainSize);
    result.parts = plan.parts;
    result.threadsUsed = plan.threads;
    const auto call = [&] { kernel.get().runDomain(domain, options.threads, kGrainSize); };
    result.callsPerBatch = callsPerBatch(call);
    result.medianSeconds = medianSeconds(options.repeat, result.callsPerBatch, call);
  }
  // The product is formed in double, so a large n cannot wrap it. With 1000000 elements of 24
  // bytes in 0.002 s the rate is 1.2e10 bytes/s.
  result.bytesPerSecond = static_cast<double>(n) * static_cast<double>(traffic.bytesPerElement()) /
                          result.medianSeconds;
  zynlimit::BandwidthLimit reference = bandwidthLimitFor(n, traffic);
  const auto referenceCall = [&] { reference.run(options.threads); };
  // The reference rounds its traffic up to whole doubles, so its rate comes from the bytes it
  // moves itself, not from the kernel's count.
  result.limitBytesPerSecond =
      reference.bytesMoved() /
      medianSeconds(options.repeat, callsPerBatch(referenceCall), referenceCall);
  return result;
}

// Here "threads" is the request, with 0 turned into the number of cores, while "threads_used" is
// what the host planned. A ratio of 1 means that the kernel moves bytes as fast as the reference.
Json resultJson(const BenchResult& result, const BenchOptions& options) {
  return {{"implementation", result.implementation},
          {"n", result.n},
          {"threads", threadsAskedFor(options.threads)},
          {"parts", result.parts},
          {"threads_used", result.threadsUsed},
          {"repeat", options.repeat},
          {"calls_per_batch", result.callsPerBatch},
          {"align", options.align},
          {"median_s", result.medianSeconds},
          {"elements_per_s", result.n / result.medianSeconds},
          {"bytes_per_s", result.bytesPerSecond},
          {"limit_bytes_per_s", result.limitBytesPerSecond},
          {"ratio_to_limit", result.bytesPerSecond / result.limitBytesPerSecond}};
}

// Named implementations keep the order given, and one named twice is timed twice.
std::vector<zyn::AbstractTaskPluginImplementation*> selected(const BenchOptions& options) {
  if (options.implementations.empty()) {
    return zynhost::allImplementations();
  }
  std::vector<zyn::AbstractTaskPluginImplementation*> chosen;
  for (const std::string& name : options.implementations) {
    chosen.push_back(&findImplementation(name, Location("--impl")));
  }
  return chosen;
}

}  // namespace

void runBench(const BenchOptions& options, std::ostream& out, std::ostream& progress) {
  // Names are resolved before anything is timed, so a wrong one fails at once and not after
  // minutes of measuring.
  const std::vector<zyn::AbstractTaskPluginImplementation*> implementations = selected(options);
  const std::size_t total = implementations.size() * options.sizes.size();
  TextTable table({"implementation", "n", "parts", "threads", "median s", "elements/s", "bytes/s",
                   "limit bytes/s", "ratio"});
  std::size_t done = 0;
  for (zyn::AbstractTaskPluginImplementation* implementation : implementations) {
    for (unsigned n : options.sizes) {
      // Progress has its own stream, which keeps out free for results, and is flushed so that the
      // line shows before a long measurement starts.
      progress << "zyn-run bench: [" << ++done << "/" << total << "] "
               << zynhost::qualifiedName(*implementation) << " n=" << n << std::endl;
      const BenchResult result = bench(*implementation, n, options);
      const Json json = resultJson(result, options);
      // JSON results go out as each one is ready. Table rows are held until the end, so an error
      // in a later measurement means that no table is printed.
      if (options.json) {
        writeJson(out, json);
        out << std::endl;
        continue;
      }
      table.addRow({result.implementation, std::to_string(n), std::to_string(result.parts),
                    std::to_string(result.threadsUsed), roundedText(result.medianSeconds),
                    roundedText(json["elements_per_s"].get<double>()),
                    roundedText(result.bytesPerSecond), roundedText(result.limitBytesPerSecond),
                    roundedText(json["ratio_to_limit"].get<double>())});
    }
  }
  if (!options.json) {
    table.print(out);
  }
}

}  // namespace zynrun
