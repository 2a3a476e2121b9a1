// A domain run over many threads leaves every bit as one in-order range call leaves it, also
// where parts of the domain would interfere: a scalar inside the target, arrays sharing
// storage at shifted indices, an offset window that wraps modulo 2^32. The host must see each
// hazard from the bindings alone and run such a domain as one range; where nothing interferes
// it must still split. The count of updated elements that the offset convention gives agrees
// with what the run wrote. A kernel bound anew, or whose offset changes where it is bound, is
// judged from its bindings as they are then, not as an earlier call on the same thread found
// them.
#include <functional>
#include <string>
#include <vector>

#include "PluginTest.h"
#include "TestValues.h"
#include "zynhost/DomainPlan.h"
#include "zynhost/DomainThreads.h"
#include "zynhost/OffsetConvention.h"

namespace zyntest {
namespace {

using Range = zyn::IndexRangeT<unsigned>;
using zynhost::Unsplit;

constexpr unsigned kElements = 4096;
constexpr unsigned kThreads = 8;
constexpr unsigned kGrain = 64;  // small parts, so that the domain splits many times
constexpr unsigned kRepeats = 20;
constexpr unsigned kWrapping = 4'294'967'196;  // 2^32 - 100
// Room for a source, a target and a factor array of kElements Vec3 each.
constexpr std::size_t kArenaDoubles = 3 * 4 * kElements + 64;

// Binds a kernel's parameters to places in one arena of doubles.
using Binder = std::function<void(Kernel&, std::vector<double>&)>;

struct Case {
  const char* name;
  const char* kernel;
  Binder bind;
  Range domain;
  Unsplit expected;
  std::size_t targetFirst;  // where the target starts in the arena, in doubles
  unsigned targetStride;    // doubles per target element
};

// Positive, distinct values: every update changes the element it writes.
std::vector<double> freshArena() {
  std::vector<double> arena(kArenaDoubles);
  for (std::size_t i = 0; i < arena.size(); ++i) {
    arena[i] = 1.0 + static_cast<double>(i % 97) / 64.0;
  }
  return arena;
}

void bindReals(Kernel& kernel, std::vector<double>& arena, std::size_t source, std::size_t target,
               unsigned count) {
  kernel.bindArray("source", arena.data() + source, count);
  kernel.bindArray("target", arena.data() + target, count);
}

void bindOffsets(Kernel& kernel, unsigned source, unsigned target) {
  kernel.setScalar("sourceOffset", source);
  kernel.setScalar("targetOffset", target);
}

const Case kCases[] = {
    {"factor inside the target",
     "REALn__REAL_REALn",
     [](Kernel& kernel, std::vector<double>& arena) {
       bindReals(kernel, arena, 0, kElements, kElements);
       kernel.bindScalarAt("factor", arena.data() + kElements + kElements / 2);
     },
     {0, kElements},
     Unsplit::FactorInWritten,
     kElements,
     1},
    {"source one element behind the target",
     "REALn__REAL_REALn",
     [](Kernel& kernel, std::vector<double>& arena) {
       bindReals(kernel, arena, kElements - 1, kElements, kElements);
       kernel.setScalar("factor", 0.75);
     },
     {0, kElements},
     Unsplit::WrittenOverlap,
     kElements,
     1},
    {"one storage, windows shifted by the offsets",
     "REALn_REAL_REALn_offset",
     [](Kernel& kernel, std::vector<double>& arena) {
       bindReals(kernel, arena, 0, 0, kElements + 1);
       kernel.setScalar("factor", 0.75);
       bindOffsets(kernel, 0, 1);
     },
     {0, kElements},
     Unsplit::WrittenOverlap,
     1,
     1},
    {"Vec3 source one element behind the target",
     "REAL3n_REAL_REAL3n",
     [](Kernel& kernel, std::vector<double>& arena) {
       kernel.bindArray("source", arena.data(), kElements);
       kernel.bindArray("target", arena.data() + 4, kElements);
       kernel.setScalar("factor", 0.75);
     },
     {0, kElements},
     Unsplit::WrittenOverlap,
     4,
     4},
    {"per-element factors inside the target",
     "REAL3n_REAL_REAL3",
     [](Kernel& kernel, std::vector<double>& arena) {
       kernel.bindArray("source", arena.data(), kElements);
       kernel.bindArray("target", arena.data() + 4 * kElements, kElements);
       kernel.bindArray("factor", arena.data() + 4 * kElements + 2, kElements);
     },
     {0, kElements},
     Unsplit::WrittenOverlap,
     4 * kElements,
     4},
    {"source window wraps inside the domain",
     "REALn_REAL_REALn_offset",
     [](Kernel& kernel, std::vector<double>& arena) {
       bindReals(kernel, arena, 0, kElements, kElements);
       kernel.setScalar("factor", 0.75);
       bindOffsets(kernel, kWrapping, 0);
     },
     {0, kElements},
     Unsplit::WindowWraps,
     kElements,
     1},
    {"target window wraps inside the domain",
     "REAL3n_REALn_REAL3n_offset",
     [](Kernel& kernel, std::vector<double>& arena) {
       kernel.bindArray("source", arena.data(), kElements);
       kernel.bindArray("target", arena.data() + 4 * kElements, kElements);
       kernel.bindArray("factor", arena.data() + 8 * kElements, kElements);
       bindOffsets(kernel, 0, kWrapping);
       kernel.setScalar("factorOffset", 0u);
     },
     {0, kElements},
     Unsplit::WindowWraps,
     4 * kElements,
     4},
    // What may split: the same elements read and written, and offsets that wrap before the
    // domain begins, so that every index of it shifts down alike.
    {"source and target the same elements",
     "REALn__REAL_REALn",
     [](Kernel& kernel, std::vector<double>& arena) {
       bindReals(kernel, arena, 0, 0, kElements);
       kernel.setScalar("factor", 0.75);
     },
     {0, kElements},
     Unsplit::None,
     0,
     1},
    {"one storage, equal offsets",
     "REAL3n_REAL_REAL3n_offset",
     [](Kernel& kernel, std::vector<double>& arena) {
       kernel.bindArray("source", arena.data(), kElements);
       kernel.bindArray("target", arena.data(), kElements);
       kernel.setScalar("factor", 0.75);
       bindOffsets(kernel, 3, 3);
     },
     {0, kElements},
     Unsplit::None,
     0,
     4},
    {"source offset wrapped before the domain",
     "REALn_REAL_REALn_offset",
     [](Kernel& kernel, std::vector<double>& arena) {
       bindReals(kernel, arena, 0, kElements, kElements);
       kernel.setScalar("factor", 0.75);
       bindOffsets(kernel, kWrapping, 0);
     },
     {100, kElements},
     Unsplit::None,
     kElements,
     1},
};

// Binds every array parameter of kernel to storage of its own in arena, every offset to 0 and
// any other scalar to 0.75: a layout that always splits.
void bindApart(Kernel& kernel, std::vector<double>& arena) {
  std::size_t next = 0;
  for (zyn::Parameter* parameter : kernel.get().getParameters()) {
    const std::string name = parameter->getName().c_str();
    if (dynamic_cast<zyn::ArrayParameter*>(parameter) != nullptr) {
      kernel.bindArray(name.c_str(), arena.data() + next, kElements);
      next += 4 * kElements;
    } else if (zynhost::isOffsetParameter(*parameter)) {
      kernel.setScalar(name.c_str(), 0u);
    } else {
      kernel.setScalar(name.c_str(), 0.75);
    }
  }
}

// Target elements whose first double differs between before and after.
unsigned changedTargets(const Case& c, const std::vector<double>& before,
                        const std::vector<double>& after) {
  unsigned changed = 0;
  for (unsigned i = 0; i < kElements; ++i) {
    const std::size_t d = c.targetFirst + std::size_t{i} * c.targetStride;
    changed += bitsOf(before[d]) != bitsOf(after[d]) ? 1 : 0;
  }
  return changed;
}

class DomainHazard : public PluginTest {};

TEST_F(DomainHazard, EachLayoutIsJudgedFromItsBindings) {
  if (zynhost::coreCount() < 2) {
    GTEST_SKIP() << "one core: no domain splits";
  }
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    std::vector<double> arena = freshArena();
    Kernel kernel(c.kernel);
    c.bind(kernel, arena);
    const zynhost::DomainPlan plan = zynhost::planDomain(kernel.get(), c.domain, kThreads, kGrain);
    EXPECT_EQ(plan.unsplit, c.expected) << zynhost::describe(plan.unsplit);
    if (c.expected == Unsplit::None) {
      EXPECT_EQ(plan.parts, std::min(kThreads, zynhost::coreCount()));
    } else {
      EXPECT_EQ(plan.parts, 1u);
    }
    // The same kernel bound apart, then as the case binds it again: each time as bound then.
    const auto unsplit = [&] {
      return zynhost::planDomain(kernel.get(), c.domain, kThreads, kGrain).unsplit;
    };
    bindApart(kernel, arena);
    EXPECT_EQ(unsplit(), Unsplit::None);
    c.bind(kernel, arena);
    EXPECT_EQ(unsplit(), c.expected);
    EXPECT_EQ(unsplit(), c.expected);
  }
}

TEST_F(DomainHazard, AnOffsetChangedWhereItIsBoundIsReadByTheNextCall) {
  if (zynhost::coreCount() < 2) {
    GTEST_SKIP() << "one core: no domain splits";
  }
  std::vector<double> arena = freshArena();
  std::vector<double> expected = arena;
  Kernel kernel("REALn_REAL_REALn_offset");
  bindReals(kernel, arena, 0, kElements, kElements);
  kernel.setScalar("factor", 0.75);
  unsigned sourceOffset = 0;
  kernel.bindScalarAt("sourceOffset", &sourceOffset);
  kernel.setScalar("targetOffset", 0u);
  const Range domain{0, kElements};
  EXPECT_EQ(zynhost::planDomain(kernel.get(), domain, kThreads, kGrain).unsplit, Unsplit::None);
  sourceOffset = kWrapping;
  EXPECT_EQ(zynhost::planDomain(kernel.get(), domain, kThreads, kGrain).unsplit,
            Unsplit::WindowWraps);
  kernel.get().runDomain(domain, kThreads, kGrain);
  {
    Kernel reference("REALn_REAL_REALn_offset");
    bindReals(reference, expected, 0, kElements, kElements);
    reference.setScalar("factor", 0.75);
    bindOffsets(reference, kWrapping, 0);
    reference.get().runRange(domain);
  }
  expectBits(arena, expected);
}

TEST_F(DomainHazard, ADomainOverManyThreadsEqualsOneRangeEveryTime) {
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    std::vector<double> expected = freshArena();
    {
      Kernel kernel(c.kernel);
      c.bind(kernel, expected);
      kernel.get().runRange(c.domain);
    }
    for (unsigned repeat = 0; repeat < kRepeats; ++repeat) {
      SCOPED_TRACE("repeat " + std::to_string(repeat));
      std::vector<double> arena = freshArena();
      Kernel kernel(c.kernel);
      c.bind(kernel, arena);
      kernel.get().runDomain(c.domain, kThreads, kGrain);
      const bool failedBefore = HasFailure();
      expectBits(arena, expected);
      if (!failedBefore && HasFailure()) {
        break;  // one report per case
      }
    }
  }
}

TEST_F(DomainHazard, TheUpdatedCountIsWhatTheDomainWrote) {
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    const std::vector<double> before = freshArena();
    std::vector<double> arena = before;
    Kernel kernel(c.kernel);
    c.bind(kernel, arena);
    const std::uint64_t counted = zynhost::elementsUpdated(kernel.get(), c.domain);
    kernel.get().runDomain(c.domain, kThreads, kGrain);
    EXPECT_EQ(counted, changedTargets(c, before, arena));
  }
}

}  // namespace
}  // namespace zyntest
