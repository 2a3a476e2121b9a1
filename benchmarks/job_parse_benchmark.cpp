// Time zyn-run takes to read jobs of growing size, from text to loaded buffers: many keys in
// one object, many buffers, one long array of values; and to build the run summary of a job of
// many buffers, as text and as JSON. The argument is the count of keys, buffers or values; the
// fitted complexity shows that reading and summing up are linear in it.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <string>

#include "Job.h"
#include "JobBuffers.h"
#include "JsonText.h"
#include "Location.h"
#include "RunSummary.h"

namespace zynbench {
namespace {

constexpr const char* kJobFile = "job.json";
constexpr const char* kJobStart =
    R"({"implementation": "REALn__REAL_REALn", "bind": {"factor": 1, "source": "@b0",)"
    R"( "target": "@b0"}, "ranges": [], "data": {)";

// {"k0": 0, "k1": 1, ...} with count keys.
std::string objectWithKeys(std::size_t count) {
  std::string text = "{";
  for (std::size_t i = 0; i < count; ++i) {
    text.append(i == 0 ? "\"k" : ", \"k").append(std::to_string(i)).append("\": ");
    text.append(std::to_string(i));
  }
  return text + "}";
}

// A job with count empty Real buffers b0, b1, ...
std::string jobWithBuffers(std::size_t count) {
  std::string text = kJobStart;
  for (std::size_t i = 0; i < count; ++i) {
    text.append(i == 0 ? "\"b" : ", \"b").append(std::to_string(i));
    text.append(R"(": {"format": "Real", "values": []})");
  }
  return text + "}}";
}

// A job with one Real buffer b0 of count values.
std::string jobWithValues(std::size_t count) {
  std::string text = kJobStart;
  text.append(R"("b0": {"format": "Real", "values": [)");
  for (std::size_t i = 0; i < count; ++i) {
    text.append(i == 0 ? "" : ", ").append(std::to_string(i)).append(".5");
  }
  return text + "]}}}";
}

// A job with count Real buffers of one value, named with one length (b000000, b000001, ...),
// every other one written to an output file.
std::string jobWithOutputs(std::size_t count) {
  std::string text = kJobStart;
  std::string outputs;
  for (std::size_t i = 0; i < count; ++i) {
    std::string name = std::to_string(1000000 + i);
    name[0] = 'b';
    text.append(i == 0 ? "\"" : ", \"")
        .append(name)
        .append(R"(": {"format": "Real", "values": [1]})");
    if (i % 2 == 0) {
      outputs.append(outputs.empty() ? "\"" : ", \"").append(name).append("\": \"");
      outputs.append(name).append(".npy\"");
    }
  }
  return text + "}, \"output\": {" + outputs + "}}";
}

void finish(benchmark::State& state, const std::string& text) {
  state.SetComplexityN(state.range(0));
  state.SetItemsProcessed(state.iterations() * state.range(0));
  state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(text.size()));
}

void BM_ObjectKeys(benchmark::State& state) {
  const std::string text = objectWithKeys(static_cast<std::size_t>(state.range(0)));
  for (auto _ : state) {
    benchmark::DoNotOptimize(zynrun::parseJson(text, zynrun::Location(kJobFile)));
  }
  finish(state, text);
}

// Parsing, checking the job's structure and filling its buffers, as zyn-run run does.
void readAndLoad(benchmark::State& state, const std::string& text) {
  for (auto _ : state) {
    const zynrun::Job job =
        zynrun::jobFromDocument(zynrun::parseJson(text, zynrun::Location(kJobFile)), kJobFile);
    benchmark::DoNotOptimize(zynrun::loadBuffers(job));
  }
  finish(state, text);
}

void BM_JobBuffers(benchmark::State& state) {
  readAndLoad(state, jobWithBuffers(static_cast<std::size_t>(state.range(0))));
}

void BM_JobValues(benchmark::State& state) {
  readAndLoad(state, jobWithValues(static_cast<std::size_t>(state.range(0))));
}

// The summary that zyn-run run prints for a job of state.range(0) buffers.
void summarise(benchmark::State& state, bool json) {
  const std::string text = jobWithOutputs(static_cast<std::size_t>(state.range(0)));
  const zynrun::Job job =
      zynrun::jobFromDocument(zynrun::parseJson(text, zynrun::Location(kJobFile)), kJobFile);
  const zynrun::BufferSet buffers = zynrun::loadBuffers(job);
  const zynrun::RunSummary summary{"Math.BLAS.AXPY/REALn__REAL_REALn", {}, 1, {}, 0, 0.0};
  for (auto _ : state) {
    benchmark::DoNotOptimize(zynrun::runSummaryText(summary, job, buffers, json));
  }
  finish(state, text);
}

void BM_SummaryText(benchmark::State& state) { summarise(state, false); }
void BM_SummaryJson(benchmark::State& state) { summarise(state, true); }

BENCHMARK(BM_ObjectKeys)->RangeMultiplier(4)->Range(1 << 10, 1 << 18)->Complexity(benchmark::oN);
BENCHMARK(BM_JobBuffers)->RangeMultiplier(4)->Range(1 << 10, 1 << 18)->Complexity(benchmark::oN);
BENCHMARK(BM_JobValues)->RangeMultiplier(4)->Range(1 << 10, 1 << 20)->Complexity(benchmark::oN);
// The sizes of the summary's record: 10,000, 100,000 and 150,000 buffers.
void summarySizes(benchmark::internal::Benchmark* cases) {
  cases->Arg(1024)->Arg(10000)->Arg(100000)->Arg(150000);
  cases->Unit(benchmark::kMillisecond)->Complexity(benchmark::oN);
}
BENCHMARK(BM_SummaryText)->Apply(summarySizes);
BENCHMARK(BM_SummaryJson)->Apply(summarySizes);

}  // namespace
}  // namespace zynbench

BENCHMARK_MAIN();
