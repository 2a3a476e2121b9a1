// Every kernel of the plugin module against the plain model: arrays of any length, each
// allocated exactly; ranges and offsets near 0, near the counts and near 2^32; special values;
// and the aliasing layouts that hosts use: source and target in one storage with and without
// offsets between them, and the factor inside the target.
#include <cstddef>
#include <cstdint>

#include "KernelHarness.h"

namespace zynfuzz {
namespace {

enum class Layout { Separate, SharedSourceTarget, FactorInTarget, AllShared };

unsigned fuzzedCount(FuzzedDataProvider& data) {
  // Mostly short, so that every length around the vector widths comes up; sometimes long
  // enough for unrolled loops and their remainders.
  return data.ConsumeBool() ? data.ConsumeIntegralInRange<unsigned>(0, 40)
                            : data.ConsumeIntegralInRange<unsigned>(0, 700);
}

}  // namespace

void fuzzOne(FuzzedDataProvider& data) {
  Run run;
  run.shape = &fuzzedShape(data);
  const std::size_t stride = run.shape->stride;
  const bool factorArray = run.shape->factorIsArray();
  const std::size_t factorElement = factorDoubles(run.shape->factor);
  const auto layout = static_cast<Layout>(data.ConsumeIntegralInRange<int>(0, 3));

  run.source.count = fuzzedCount(data);
  run.target.count = fuzzedCount(data);
  run.factor.count = factorArray ? fuzzedCount(data) : 1;
  const std::size_t factorSize = run.factor.count * factorElement;

  const bool sharedArrays = layout == Layout::SharedSourceTarget || layout == Layout::AllShared;
  const bool factorInTarget = layout == Layout::FactorInTarget || layout == Layout::AllShared;
  std::size_t targetEnd = 0;
  if (sharedArrays) {
    // Whole elements apart, either way round, or the very same elements.
    run.source.first = data.ConsumeIntegralInRange<std::size_t>(0, 3) * stride;
    run.target.first = data.ConsumeIntegralInRange<std::size_t>(0, 3) * stride;
    run.source.block = run.target.block = 0;
    targetEnd = std::max(run.source.first + std::size_t{run.source.count} * stride,
                         run.target.first + std::size_t{run.target.count} * stride);
    run.blockSizes = {targetEnd};
  } else {
    run.source.block = 0;
    run.target.block = 1;
    targetEnd = std::size_t{run.target.count} * stride;
    run.blockSizes = {std::size_t{run.source.count} * stride, targetEnd};
  }
  if (factorInTarget) {
    // Anywhere inside the target's storage, at any double; the storage grows to hold it.
    run.factor.block = run.target.block;
    run.factor.first = run.target.first + data.ConsumeIntegralInRange<std::size_t>(
                                              0, std::size_t{run.target.count} * stride);
    std::size_t& size = run.blockSizes[run.target.block];
    size = std::max(size, run.factor.first + factorSize);
  } else {
    run.factor.block = run.blockSizes.size();
    run.blockSizes.push_back(factorSize);
  }
  checkFuzzedRun(data, run);
}

}  // namespace zynfuzz
