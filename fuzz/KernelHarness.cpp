/*
 * Turns one fuzz input into a comparison of a kernel with its plain model. Each input goes to
 * fuzzOne, which picks a shape, lays out a Run and hands it to checkFuzzedRun. That draws offsets
 * and ranges, and check then fills two identical sets of blocks, one for the kernel and one for
 * the model. All values come from a single FuzzedDataProvider, so changing the order of the draws
 * changes what an existing input means.
 */
#include "KernelHarness.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <memory>
#include <optional>
#include <string>

#include "PlainModels.h"
#include "SpecialValues.h"
#include "zyn/Parameter.h"
#include "zyn/TaskPlugin.h"
#include "zynhost/HostedKernel.h"
#include "zynhost/Module.h"
#include "zynhost/PluginRegistry.h"

namespace zynfuzz {
namespace {

zyn::TaskPlugin& plugin() {
  static zynhost::Module module(ZYN_PLUGIN_MODULE);
  // Static locals initialise in the order control reaches them, so the module is constructed
  // before this lookup; both happen once per process.
  static zyn::TaskPlugin* found = zynhost::findPlugin("Math.BLAS.AXPY");
  if (found == nullptr) {
    std::fprintf(stderr, "plugin Math.BLAS.AXPY is not registered\n");
    std::abort();
  }
  return *found;
}

// The storage as blocks of doubles, each allocated exactly.
struct Blocks {
  std::vector<std::unique_ptr<double[]>> blocks;
  std::vector<std::size_t> sizes;

  explicit Blocks(const std::vector<std::size_t>& blockSizes) : sizes(blockSizes) {
    for (std::size_t size : sizes) {
      blocks.push_back(std::make_unique<double[]>(size));
    }
  }
  // No bounds check. For an empty array placed at the end of its block this is the one-past-end
  // pointer, which may be formed but not read.
  double* at(const Place& place) const { return blocks[place.block].get() + place.first; }
};

// The blocks as the plain model's memory, recording which doubles it wrote.
struct BlocksMemory {
  using Value = double;

  const Run& run;
  Blocks& blocks;
  std::vector<std::vector<bool>>& written;

  // d counts doubles, not elements, from the operand's first one. Reads go to the live storage, so
  // where operands overlap the model sees its own earlier writes.
  double read(zyntest::Operand operand, std::size_t d) const {
    switch (operand) {
      case zyntest::Operand::Source:
        return blocks.at(run.source)[d];
      case zyntest::Operand::Target:
        return blocks.at(run.target)[d];
      case zyntest::Operand::Factor:
        break;
    }
    return blocks.at(run.factor)[d];
  }
  void write(std::size_t d, double value) {
    blocks.at(run.target)[d] = value;
    // Marks are indexed from the start of the block, not of the target: with target.first 6, d = 2
    // marks double 8.
    written[run.target.block][run.target.first + d] = true;
  }
};

void runKernel(const Run& run, Blocks& blocks) {
  const zyntest::CataloguedKernel& shape = *run.shape;
  zynhost::HostedKernel kernel(*plugin().findImplementation(shape.implementation));
  kernel.bindArray("source", blocks.at(run.source), run.source.count);
  kernel.bindArray("target", blocks.at(run.target), run.target.count);
  if (shape.factorIsArray()) {
    kernel.bindArray("factor", blocks.at(run.factor), run.factor.count);
  } else {
    // Passed by its address in the blocks, because a layout may put the scalar inside the target.
    kernel.bindScalarAt("factor", blocks.at(run.factor));
  }
  if (shape.hasOffsets()) {
    kernel.setScalar("sourceOffset", run.sourceOffset);
    kernel.setScalar("targetOffset", run.targetOffset);
    if (shape.factorIsArray()) {
      kernel.setScalar("factorOffset", run.factorOffset);
    }
  }
  // The order matters: where arrays overlap, a later range may read what an earlier one wrote.
  for (const auto& [begin, end] : run.ranges) {
    kernel.run(begin, end);
  }
}

std::string describe(const Run& run) {
  std::string text = std::string(run.shape->implementation) + ", blocks of";
  for (std::size_t size : run.blockSizes) {
    text += " " + std::to_string(size);
  }
  const auto place = [](const char* name, const Place& p) {
    return std::string(", ") + name + " block " + std::to_string(p.block) + " from " +
           std::to_string(p.first) + " x" + std::to_string(p.count);
  };
  text += place("source", run.source) + place("target", run.target) + place("factor", run.factor);
  text += ", offsets " + std::to_string(run.sourceOffset) + " " + std::to_string(run.targetOffset) +
          " " + std::to_string(run.factorOffset) + ", ranges";
  for (const auto& [begin, end] : run.ranges) {
    text += " [" + std::to_string(begin) + ", " + std::to_string(end) + ")";
  }
  return text;
}

// Choices below kCount index the two tables, kCount takes raw bits, and the last three choices
// give a small integer. Once the input runs out, FuzzedDataProvider yields the lower bound, so the
// remaining doubles become kSpecialNumbers[0].
double fuzzedDouble(FuzzedDataProvider& data) {
  constexpr std::size_t kNumbers = std::size(zyntest::kSpecialNumbers);
  constexpr std::size_t kCount = kNumbers + std::size(zyntest::kPayloadNaNs);
  const std::size_t choice = data.ConsumeIntegralInRange<std::size_t>(0, kCount + 3);
  if (choice < kNumbers) {
    return zyntest::kSpecialNumbers[choice];
  }
  if (choice < kCount) {
    return zyntest::kPayloadNaNs[choice - kNumbers];
  }
  if (choice == kCount) {
    return zyntest::fromBits(data.ConsumeIntegral<std::uint64_t>());
  }
  // Small integers keep most sums exact and finite.
  return static_cast<double>(data.ConsumeIntegralInRange<int>(-8, 8));
}

std::uint32_t fuzzedIndex(FuzzedDataProvider& data, std::uint32_t count) {
  const auto near = data.ConsumeIntegralInRange<std::uint32_t>(0, 4);
  switch (data.ConsumeIntegralInRange<int>(0, 3)) {
    case 0:
      return near;
    case 1:
      // Covers count - 2 to count + 2: for count 5, 3 to 7. Unsigned arithmetic wraps for counts
      // below 2, so count 0 with near 0 gives 4294967294.
      return count - 2 + near;
    case 2:
      return std::numeric_limits<std::uint32_t>::max() - near;
    default:
      return data.ConsumeIntegral<std::uint32_t>();
  }
}

void addFuzzedRanges(FuzzedDataProvider& data, Run& run) {
  const int calls = data.ConsumeIntegralInRange<int>(1, 3);
  // Kernels without offsets get ranges inside the shortest array: counts 10, 7 and 5 give limit 5.
  // A scalar factor has count 1 and is left out, or it would cut the limit to 1.
  unsigned limit = std::min(run.source.count, run.target.count);
  if (run.shape->factorIsArray()) {
    limit = std::min(limit, run.factor.count);
  }
  for (int call = 0; call < calls; ++call) {
    if (run.shape->hasOffsets()) {
      // Offset kernels get unconstrained indices: begin may exceed end, and either may lie past
      // the arrays.
      const std::uint32_t count = std::max(run.source.count, run.target.count);
      run.ranges.emplace_back(fuzzedIndex(data, count), fuzzedIndex(data, count));
    } else {
      // begin is drawn first because it is the lower bound for end; a limit of 0 leaves just the
      // empty range [0, 0).
      const auto begin = data.ConsumeIntegralInRange<std::uint32_t>(0, limit);
      run.ranges.emplace_back(begin, data.ConsumeIntegralInRange<std::uint32_t>(begin, limit));
    }
  }
}

// Aborts at the first mismatch, which libFuzzer reports as a crash and keeps the input for.
void check(const Run& run, FuzzedDataProvider& data) {
  Blocks kernelBlocks(run.blockSizes);
  Blocks modelBlocks(run.blockSizes);
  std::vector<std::vector<bool>> written;
  for (std::size_t b = 0; b < run.blockSizes.size(); ++b) {
    written.emplace_back(run.blockSizes[b], false);
    for (std::size_t d = 0; d < run.blockSizes[b]; ++d) {
      // One draw sets both copies, so that they start equal.
      kernelBlocks.blocks[b][d] = modelBlocks.blocks[b][d] = fuzzedDouble(data);
    }
  }
  runKernel(run, kernelBlocks);
  BlocksMemory model{run, modelBlocks, written};
  // Replays the ranges in the order runKernel used; the marks in written accumulate over them.
  for (const auto& [begin, end] : run.ranges) {
    const zyntest::ModelCall call{begin,
                                  end,
                                  run.sourceOffset,
                                  run.targetOffset,
                                  run.factorOffset,
                                  run.source.count,
                                  run.target.count,
                                  run.factor.count};
    zyntest::runPlainLoop(*run.shape, model, call);
  }
  for (std::size_t b = 0; b < run.blockSizes.size(); ++b) {
    for (std::size_t d = 0; d < run.blockSizes[b]; ++d) {
      const double got = kernelBlocks.blocks[b][d];
      const double expected = modelBlocks.blocks[b][d];
      // Where arithmetic made a NaN, IEEE 754 leaves its payload open; everything else,
      // including every double that no update wrote, must keep the model's bits.
      const bool same =
          std::bit_cast<std::uint64_t>(got) == std::bit_cast<std::uint64_t>(expected) ||
          (written[b][d] && std::isnan(got) && std::isnan(expected));
      // Comparing bits rather than values tells 0.0 from -0.0, and lets a NaN that no update wrote
      // pass when its payload is intact.
      if (!same) {
        std::fprintf(stderr, "%s: block %zu double %zu has bits %016llx, the plain model %016llx\n",
                     describe(run).c_str(), b, d,
                     static_cast<unsigned long long>(std::bit_cast<std::uint64_t>(got)),
                     static_cast<unsigned long long>(std::bit_cast<std::uint64_t>(expected)));
        std::abort();
      }
    }
  }
}

}  // namespace

std::size_t factorDoubles(zyntest::FactorKind factor) {
  switch (factor) {
    case zyntest::FactorKind::Real:
    case zyntest::FactorKind::RealArray:
      return 1;
    case zyntest::FactorKind::Vec3:
      return 3;
    case zyntest::FactorKind::MatrixArray:
      return zyntest::kMatrixDoubles;
  }
  // Reached only for a value outside the cases above; flowing off the end would be undefined
  // behaviour.
  return 1;
}

const zyntest::CataloguedKernel& fuzzedShape(FuzzedDataProvider& data) {
  const auto& kernels = zyntest::kernelCatalogue();
  // The upper bound is inclusive, hence the - 1, which would wrap if the catalogue were empty.
  return kernels[data.ConsumeIntegralInRange<std::size_t>(0, kernels.size() - 1)];
}

// Ranges are appended to run, so it should arrive with none. Offsets and ranges are drawn before
// the storage, so a short input spends its bytes on them first.
void checkFuzzedRun(FuzzedDataProvider& data, Run& run) {
  if (run.shape->hasOffsets()) {
    run.sourceOffset = fuzzedIndex(data, run.source.count);
    run.targetOffset = fuzzedIndex(data, run.target.count);
    // Drawn for a scalar factor too, though runKernel passes it on for array factors alone.
    run.factorOffset = fuzzedIndex(data, run.factor.count);
  }
  addFuzzedRanges(data, run);
  check(run, data);
}

}  // namespace zynfuzz

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  // Loading the module before the first input lets its coverage count from the start.
  zynfuzz::plugin();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* bytes, std::size_t size) {
  FuzzedDataProvider data(bytes, size);
  // A mismatch aborts inside this call, so returning from it means that the kernel and the model
  // agreed.
  zynfuzz::fuzzOne(data);
  return 0;
}
