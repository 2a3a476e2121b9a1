// The offset kernels against a plain model on random cases: ranges of any kind, offsets near
// 0, near 2^32 and near the array lengths, short arrays, and source, target and factor sharing
// storage. Every array is allocated with exactly its element count, so that AddressSanitizer
// reports any touch outside it; results are compared bit for bit.
#include <algorithm>
#include <cstdint>
#include <deque>
#include <initializer_list>
#include <optional>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "KernelArena.h"
#include "KernelCatalogue.h"
#include "PlainModels.h"
#include "PluginTest.h"

namespace zyntest {
namespace {

// Which buffer an array lives in, and its element count there.
struct ArrayBinding {
  std::size_t buffer;
  unsigned count;
};

// A scalar factor: the parameter's own value, or a double inside one of the buffers.
struct ScalarFactor {
  double value = 0;
  std::optional<std::size_t> buffer;
  std::size_t index = 0;
};

struct Call {
  unsigned begin, end;
  unsigned factorOffset, sourceOffset, targetOffset;
};

struct Scenario {
  const CataloguedKernel* layout;
  std::size_t layoutIndex;  // in offsetKernels()
  std::vector<std::vector<double>> buffers;
  ArrayBinding source, target, factorArray;
  ScalarFactor factor;
  std::vector<Call> calls;
};

std::string describe(const Scenario& s, std::size_t callsRun) {
  std::ostringstream text;
  text << s.layout->implementation << "; buffer sizes (doubles):";
  for (const std::vector<double>& b : s.buffers) {
    text << ' ' << b.size();
  }
  text << "; source buffer " << s.source.buffer << " count " << s.source.count << ", target buffer "
       << s.target.buffer << " count " << s.target.count;
  if (s.layout->factorIsArray()) {
    text << ", factor buffer " << s.factorArray.buffer << " count " << s.factorArray.count;
  } else if (s.factor.buffer) {
    text << ", factor at double " << s.factor.index << " of buffer " << *s.factor.buffer;
  } else {
    text << ", factor " << s.factor.value;
  }
  for (std::size_t c = 0; c < callsRun; ++c) {
    const Call& call = s.calls[c];
    text << "; call [" << call.begin << ", " << call.end << ") offsets factor " << call.factorOffset
         << " source " << call.sourceOffset << " target " << call.targetOffset;
  }
  return text.str();
}

// Applies call to buffers as the kernel must; returns the number of pairs updated.
unsigned modelCall(const Scenario& s, const Call& call, std::vector<std::vector<double>>& buffers,
                   const double& ownFactor) {
  const double* scalarFactor =
      s.factor.buffer ? &buffers[*s.factor.buffer][s.factor.index] : &ownFactor;
  RawMemory memory{buffers[s.source.buffer].data(),
                   s.layout->factorIsArray() ? buffers[s.factorArray.buffer].data() : scalarFactor,
                   buffers[s.target.buffer].data()};
  const ModelCall model{call.begin,        call.end,       call.sourceOffset, call.targetOffset,
                        call.factorOffset, s.source.count, s.target.count,    s.factorArray.count};
  return runPlainLoop(*s.layout, memory, model);
}

class ScenarioMaker {
 public:
  explicit ScenarioMaker(unsigned seed) : m_random(seed) {}

  Scenario make() {
    Scenario s;
    s.layoutIndex = below(static_cast<unsigned>(offsetKernels().size()));
    s.layout = offsetKernels()[s.layoutIndex];
    // Mostly short arrays; now and then long ones, for loops that take several elements per
    // step.
    m_longestArray = chance(4) ? 40 : 9;
    const auto stride = static_cast<unsigned>(s.layout->stride);
    s.source = newArray(s, stride);
    s.target = chance(3) ? s.source : newArray(s, stride);
    if (s.layout->factorIsArray()) {
      // Its own reals, or the reals of the source's or the target's storage.
      switch (below(4)) {
        case 0:
          s.factorArray = viewAsReals(s, s.source.buffer);
          break;
        case 1:
          s.factorArray = viewAsReals(s, s.target.buffer);
          break;
        default:
          s.factorArray = newArray(s, 1);
      }
    } else {
      // Unused; the scalar factor is its own value or a double of the source or the target.
      s.factorArray = s.source;
      s.factor = {value(), std::nullopt, 0};
      const std::size_t home = chance(2) ? s.source.buffer : s.target.buffer;
      if (chance(2) && !s.buffers[home].empty()) {
        s.factor.buffer = home;
        s.factor.index = below(static_cast<unsigned>(s.buffers[home].size()));
      }
    }
    const unsigned calls = 1 + below(3);
    Call call{};
    for (unsigned c = 0; c < calls; ++c) {
      call.begin = begin();
      call.end = end(call.begin);
      // Later calls keep some of the offsets of the call before.
      if (c == 0 || !chance(3)) {
        call.factorOffset = offset(call.begin, s.factorArray.count);
      }
      if (c == 0 || !chance(3)) {
        call.sourceOffset = offset(call.begin, s.source.count);
      }
      if (c == 0 || !chance(3)) {
        call.targetOffset = offset(call.begin, s.target.count);
      }
      if (c == 0 && chance(4)) {
        call.factorOffset = call.targetOffset = call.sourceOffset;
      }
      s.calls.push_back(call);
    }
    return s;
  }

 private:
  unsigned below(unsigned n) { return std::uniform_int_distribution<unsigned>(0, n - 1)(m_random); }
  bool chance(unsigned oneIn) { return below(oneIn) == 0; }
  unsigned any() { return std::uniform_int_distribution<unsigned>()(m_random); }
  // Inexact, finite and of moderate size, so that no sum overflows and no NaN arises.
  double value() { return std::uniform_real_distribution<double>(-4, 4)(m_random); }

  ArrayBinding newArray(Scenario& s, unsigned stride) {
    const unsigned count = below(m_longestArray + 1);
    std::vector<double> buffer(std::size_t{count} * stride);
    for (double& d : buffer) {
      d = value();
    }
    s.buffers.push_back(std::move(buffer));
    return {s.buffers.size() - 1, count};
  }

  static ArrayBinding viewAsReals(const Scenario& s, std::size_t buffer) {
    return {buffer, static_cast<unsigned>(s.buffers[buffer].size())};
  }

  // An index drawn with the given weights.
  unsigned pick(std::initializer_list<double> weights) {
    return static_cast<unsigned>(std::discrete_distribution<unsigned>(weights)(m_random));
  }
  unsigned small() { return below(12); }
  unsigned nearTop() { return 0u - 1 - below(12); }

  // Mostly one that shifts begin to an index in or just past the array, wrapping past 2^32
  // where begin is the larger; else zero, small, near 2^32, near the array's count, or anywhere.
  unsigned offset(unsigned begin, unsigned count) {
    switch (pick({10, 1, 1, 1, 1, 1})) {
      case 0:
        return below(count + 2) - begin;
      case 1:
        return 0;
      case 2:
        return small();
      case 3:
        return nearTop();
      case 4:
        return count - 2 + below(5);
      default:
        return any();
    }
  }
  unsigned begin() {
    switch (pick({4, 1, 1})) {
      case 0:
        return small();
      case 1:
        return nearTop();
      default:
        return any();
    }
  }
  // A range up to a little longer than the arrays (which may wrap past 2^32), a small index (often
  // reversed), or anywhere.
  unsigned end(unsigned begin) {
    switch (pick({7, 2, 1})) {
      case 0:
        return begin + below(m_longestArray + 3);
      case 1:
        return small();
      default:
        return any();
    }
  }

  std::mt19937 m_random;
  unsigned m_longestArray = 0;
};

void bind(Kernel& kernel, Scenario& s) {
  kernel.bindArray("source", s.buffers[s.source.buffer].data(), s.source.count);
  kernel.bindArray("target", s.buffers[s.target.buffer].data(), s.target.count);
  if (s.layout->factorIsArray()) {
    kernel.bindArray("factor", s.buffers[s.factorArray.buffer].data(), s.factorArray.count);
  } else if (s.factor.buffer) {
    kernel.bindScalarAt("factor", &s.buffers[*s.factor.buffer][s.factor.index]);
  } else {
    kernel.setScalar("factor", s.factor.value);
  }
}

// The first double of buffers that differs from model, or nothing.
std::optional<std::string> firstDifference(const std::vector<std::vector<double>>& buffers,
                                           const std::vector<std::vector<double>>& model) {
  for (std::size_t b = 0; b < buffers.size(); ++b) {
    for (std::size_t d = 0; d < buffers[b].size(); ++d) {
      if (bitsOf(buffers[b][d]) != bitsOf(model[b][d])) {
        std::ostringstream text;
        text << "double " << d << " of buffer " << b << " is " << buffers[b][d]
             << ", the model has " << model[b][d];
        return text.str();
      }
    }
  }
  return std::nullopt;
}

bool sharesStorage(const Scenario& s) {
  const bool factorShares = s.layout->factorIsArray() ? s.factorArray.buffer == s.source.buffer ||
                                                            s.factorArray.buffer == s.target.buffer
                                                      : s.factor.buffer.has_value();
  return s.source.buffer == s.target.buffer || factorShares;
}

using OffsetKernelsAgainstTheModel = PluginTest;

TEST_F(OffsetKernelsAgainstTheModel, AgreeBitForBitOnRandomCases) {
  constexpr unsigned kIterations = 3000;
  for (unsigned seed : {1u, 2u, 3u}) {
    SCOPED_TRACE("seed " + std::to_string(seed));
    ScenarioMaker maker(seed);
    std::deque<Kernel> kernels;
    for (const CataloguedKernel* layout : offsetKernels()) {
      kernels.emplace_back(layout->implementation);
    }
    unsigned updatingCalls = 0;
    unsigned longCalls = 0;
    unsigned updatingReversedCalls = 0;
    unsigned updatingSharedCalls = 0;
    for (unsigned iteration = 0; iteration < kIterations; ++iteration) {
      Scenario s = maker.make();
      Kernel& kernel = kernels[s.layoutIndex];
      std::vector<std::vector<double>> model = s.buffers;
      const double modelOwnFactor = s.factor.value;
      bind(kernel, s);
      for (std::size_t c = 0; c < s.calls.size(); ++c) {
        const Call& call = s.calls[c];
        setOffsets(kernel, *s.layout, call.sourceOffset, call.targetOffset, call.factorOffset);
        kernel.run(call.begin, call.end);
        if (const unsigned pairs = modelCall(s, call, model, modelOwnFactor)) {
          ++updatingCalls;
          longCalls += pairs >= 8;
          updatingReversedCalls += call.begin > call.end;
          updatingSharedCalls += sharesStorage(s);
        }
        if (std::optional<std::string> difference = firstDifference(s.buffers, model)) {
          FAIL() << "iteration " << iteration << ": " << describe(s, c + 1) << ": " << *difference;
        }
      }
    }
    // The cases must reach the paths they are made for.
    EXPECT_GT(updatingCalls, kIterations / 10);
    EXPECT_GT(longCalls, 50u);
    EXPECT_GT(updatingReversedCalls, 20u);
    EXPECT_GT(updatingSharedCalls, kIterations / 20);
  }
}

}  // namespace
}  // namespace zyntest
