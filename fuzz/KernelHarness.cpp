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

#include "zyn/Parameter.h"
#include "zyn/TaskPlugin.h"
#include "zynhost/HostedKernel.h"
#include "zynhost/Module.h"
#include "zynhost/PluginRegistry.h"

namespace zynfuzz {
namespace {

zyn::TaskPlugin& plugin() {
  static zynhost::Module module(ZYN_PLUGIN_MODULE);
  static zyn::TaskPlugin* found = zynhost::findPlugin("Math.BLAS.AXPY");
  if (found == nullptr) {
    std::fprintf(stderr, "plugin Math.BLAS.AXPY is not registered\n");
    std::abort();
  }
  return *found;
}

constexpr double fromBits(std::uint64_t bits) { return std::bit_cast<double>(bits); }

constexpr double kSpecials[] = {
    0.0,
    -0.0,
    1.0,
    -1.0,
    0.5,
    2.0,
    std::numeric_limits<double>::infinity(),
    -std::numeric_limits<double>::infinity(),
    fromBits(0x7FF8'0000'0000'0001),  // quiet NaN with a payload
    fromBits(0xFFF8'0000'0000'0ABC),  // negative quiet NaN
    fromBits(0x7FF4'0000'0000'5E47),  // signalling NaN
    std::numeric_limits<double>::denorm_min(),
    -std::numeric_limits<double>::denorm_min(),
    std::numeric_limits<double>::min(),
    std::numeric_limits<double>::max(),
    -std::numeric_limits<double>::max(),
    1 + 0x1p-27,  // with 1 - 2^-27 and -1, tells a fused multiply-add from separate steps
    1 - 0x1p-27,
    0x1p-1022 * 3,
    1e300,
};

// The storage as blocks of doubles, each allocated exactly.
struct Blocks {
  std::vector<std::unique_ptr<double[]>> blocks;
  std::vector<std::size_t> sizes;

  explicit Blocks(const std::vector<std::size_t>& blockSizes) : sizes(blockSizes) {
    for (std::size_t size : sizes) {
      blocks.push_back(std::make_unique<double[]>(size));
    }
  }
  double* at(const Place& place) const { return blocks[place.block].get() + place.first; }
};

// The plain model: reads and writes in the order of the element rules, one pair after the
// other, so that overlapping storage behaves as the plain loop makes it behave. Records which
// doubles it wrote.
class Model {
 public:
  Model(const Run& run, Blocks& blocks, std::vector<std::vector<bool>>& written)
      : m_run(run), m_blocks(blocks), m_written(written) {}

  void runRange(std::uint32_t begin, std::uint32_t end) {
    const KernelShape& shape = *m_run.shape;
    if (!shape.offsets) {
      for (std::uint32_t i = begin; i < end; ++i) {
        update(i, i, i);
      }
      return;
    }
    const auto window = [&](std::uint32_t offset, unsigned count) {
      const std::uint32_t first = std::min<std::uint32_t>(begin + offset, count);
      const std::uint32_t last = std::min<std::uint32_t>(end + offset, count);
      return std::pair(first, last);
    };
    const auto [sb, se] = window(m_run.sourceOffset, m_run.source.count);
    const auto [tb, te] = window(m_run.targetOffset, m_run.target.count);
    std::uint32_t length = std::min(se > sb ? se - sb : 0u, te > tb ? te - tb : 0u);
    std::uint32_t fb = 0;
    if (shape.factor == Factor::RealArray) {
      const auto [first, last] = window(m_run.factorOffset, m_run.factor.count);
      fb = first;
      length = std::min(length, last > first ? last - first : 0u);
    }
    for (std::uint32_t m = 0; m < length; ++m) {
      update(sb + m, tb + m, fb + m);
    }
  }

 private:
  double read(const Place& place, std::size_t index) const { return m_blocks.at(place)[index]; }
  void write(const Place& place, std::size_t index, double value) {
    m_blocks.at(place)[index] = value;
    m_written[place.block][place.first + index] = true;
  }

  void update(std::size_t i, std::size_t j, std::size_t k) {
    const KernelShape& shape = *m_run.shape;
    const std::size_t s = i * shape.stride;
    const std::size_t t = j * shape.stride;
    const Place& source = m_run.source;
    const Place& target = m_run.target;
    const Place& factor = m_run.factor;
    if (shape.stride == 1) {
      const double f = shape.factor == Factor::Real ? read(factor, 0) : read(factor, k);
      const double p = read(source, s) * f;
      write(target, t, p + read(target, t));
      return;
    }
    double sums[3];
    switch (shape.factor) {
      case Factor::Real:
      case Factor::RealArray: {
        const double f = shape.factor == Factor::Real ? read(factor, 0) : read(factor, k);
        for (std::size_t c = 0; c < 3; ++c) {
          sums[c] = read(source, s + c) * f;
        }
        for (std::size_t c = 0; c < 3; ++c) {
          write(target, t + c, sums[c] + read(target, t + c));
        }
        return;
      }
      case Factor::Vec3: {
        const double d =
            ((read(source, s) * read(factor, 0)) + (read(source, s + 1) * read(factor, 1))) +
            (read(source, s + 2) * read(factor, 2));
        for (std::size_t c = 0; c < 3; ++c) {
          write(target, t + c, read(target, t + c) + d);
        }
        return;
      }
      case Factor::MatrixArray: {
        const std::size_t m = k * 12;
        for (std::size_t r = 0; r < 3; ++r) {
          sums[r] = ((read(factor, m + 4 * r) * read(source, s)) +
                     (read(factor, m + 4 * r + 1) * read(source, s + 1))) +
                    (read(factor, m + 4 * r + 2) * read(source, s + 2));
        }
        for (std::size_t c = 0; c < 3; ++c) {
          write(target, t + c, read(target, t + c) + sums[c]);
        }
        return;
      }
    }
  }

  const Run& m_run;
  Blocks& m_blocks;
  std::vector<std::vector<bool>>& m_written;
};

void runKernel(const Run& run, Blocks& blocks) {
  const KernelShape& shape = *run.shape;
  zynhost::HostedKernel kernel(*plugin().findImplementation(shape.implementation));
  kernel.bindArray("source", blocks.at(run.source), run.source.count);
  kernel.bindArray("target", blocks.at(run.target), run.target.count);
  if (shape.factor == Factor::RealArray || shape.factor == Factor::MatrixArray) {
    kernel.bindArray("factor", blocks.at(run.factor), run.factor.count);
  } else {
    kernel.bindScalarAt("factor", blocks.at(run.factor));
  }
  if (shape.offsets) {
    kernel.setScalar("sourceOffset", run.sourceOffset);
    kernel.setScalar("targetOffset", run.targetOffset);
    if (shape.factor == Factor::RealArray) {
      kernel.setScalar("factorOffset", run.factorOffset);
    }
  }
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

const std::vector<KernelShape>& kernelShapes() {
  static const std::vector<KernelShape> shapes = {
      {"REALn__REAL_REALn", 1, Factor::Real, false},
      {"REAL3n_REAL_REAL3n", 4, Factor::Real, false},
      {"REAL3n_REAL3_REAL3n", 4, Factor::Vec3, false},
      {"REAL3n_REAL_REAL3", 4, Factor::RealArray, false},
      {"REALn_REAL_REALn_offset", 1, Factor::Real, true},
      {"REAL3n_REAL_REAL3n_offset", 4, Factor::Real, true},
      {"REAL3n_REALn_REAL3n_offset", 4, Factor::RealArray, true},
      {"REAL3n_3x3n_REAL3n", 4, Factor::MatrixArray, false},
  };
  return shapes;
}

double fuzzedDouble(FuzzedDataProvider& data) {
  constexpr std::size_t kCount = std::size(kSpecials);
  const std::size_t choice = data.ConsumeIntegralInRange<std::size_t>(0, kCount + 3);
  if (choice < kCount) {
    return kSpecials[choice];
  }
  if (choice == kCount) {
    return fromBits(data.ConsumeIntegral<std::uint64_t>());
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
      return count - 2 + near;
    case 2:
      return std::numeric_limits<std::uint32_t>::max() - near;
    default:
      return data.ConsumeIntegral<std::uint32_t>();
  }
}

void addFuzzedRanges(FuzzedDataProvider& data, Run& run) {
  const int calls = data.ConsumeIntegralInRange<int>(1, 3);
  unsigned limit = std::min(run.source.count, run.target.count);
  if (factorIsArray(run.shape->factor)) {
    limit = std::min(limit, run.factor.count);
  }
  for (int call = 0; call < calls; ++call) {
    if (run.shape->offsets) {
      const std::uint32_t count = std::max(run.source.count, run.target.count);
      run.ranges.emplace_back(fuzzedIndex(data, count), fuzzedIndex(data, count));
    } else {
      const auto begin = data.ConsumeIntegralInRange<std::uint32_t>(0, limit);
      run.ranges.emplace_back(begin, data.ConsumeIntegralInRange<std::uint32_t>(begin, limit));
    }
  }
}

void check(const Run& run, FuzzedDataProvider& data) {
  Blocks kernelBlocks(run.blockSizes);
  Blocks modelBlocks(run.blockSizes);
  std::vector<std::vector<bool>> written;
  for (std::size_t b = 0; b < run.blockSizes.size(); ++b) {
    written.emplace_back(run.blockSizes[b], false);
    for (std::size_t d = 0; d < run.blockSizes[b]; ++d) {
      kernelBlocks.blocks[b][d] = modelBlocks.blocks[b][d] = fuzzedDouble(data);
    }
  }
  runKernel(run, kernelBlocks);
  Model model(run, modelBlocks, written);
  for (const auto& [begin, end] : run.ranges) {
    model.runRange(begin, end);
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

std::size_t factorDoubles(Factor factor) {
  switch (factor) {
    case Factor::Real:
    case Factor::RealArray:
      return 1;
    case Factor::Vec3:
      return 3;
    case Factor::MatrixArray:
      return 12;
  }
  return 1;
}

const KernelShape& fuzzedShape(FuzzedDataProvider& data) {
  return kernelShapes()[data.ConsumeIntegralInRange<std::size_t>(0, kernelShapes().size() - 1)];
}

bool factorIsArray(Factor factor) {
  return factor == Factor::RealArray || factor == Factor::MatrixArray;
}

void checkFuzzedRun(FuzzedDataProvider& data, Run& run) {
  if (run.shape->offsets) {
    run.sourceOffset = fuzzedIndex(data, run.source.count);
    run.targetOffset = fuzzedIndex(data, run.target.count);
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
  zynfuzz::fuzzOne(data);
  return 0;
}
