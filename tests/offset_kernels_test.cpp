// The offset kernels run through the host: each array's window is the range shifted by that
// array's own offset modulo 2^32 and cut to its length, the windows are walked in step from
// their begins, and no element outside the walked pairs is read or written.
#include <sys/mman.h>
#include <unistd.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "KernelArena.h"
#include "KernelCatalogue.h"
#include "PluginTest.h"
#include "TestValues.h"

namespace zyntest {
namespace {

// 2^32 - d: as an offset, a shift down by d for indices from d up.
constexpr unsigned minus(unsigned d) { return 0u - d; }

// One page that faults on any access, followed by one page of ordinary storage. Storage bound
// inside the first page proves that a call touches none of its elements: a touch ends the
// process with a fault, so tests use it inside expectInChildProcess.
class GuardedPage {
 public:
  // Memory protection works on whole pages, so the page size is asked of the system at run time.
  GuardedPage() : m_pageSize(static_cast<std::size_t>(sysconf(_SC_PAGESIZE))) {
    // Both pages come from one mapping, which makes them adjacent; the first then loses all
    // access.
    m_base =
        mmap(nullptr, 2 * m_pageSize, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    // The order matters: mprotect is tried only once the mapping is known to have succeeded.
    if (m_base == MAP_FAILED || mprotect(m_base, m_pageSize, PROT_NONE) != 0) {
      throw std::runtime_error("cannot map a guarded page");
    }
  }
  // Unmaps both pages, so pointers from guard() and open() end with this object, and a kernel
  // bound to them must not run afterwards.
  ~GuardedPage() { munmap(m_base, 2 * m_pageSize); }
  // A copy would unmap the same pages a second time.
  GuardedPage(const GuardedPage&) = delete;
  GuardedPage& operator=(const GuardedPage&) = delete;

  // May be bound as an array's storage, but not read or written, even by the test.
  void* guard() const { return m_base; }
  // The first double that may be accessed. The one just before it is the last double of the
  // guarded page, so an array can be laid across the border.
  double* open() const {
    return reinterpret_cast<double*>(static_cast<char*>(m_base) + m_pageSize);
  }

 private:
  std::size_t m_pageSize;
  void* m_base;
};

using OffsetKernels = PluginTest;

// One call: the range [begin, end), the offsets, and the scalar factor where the kernel has one.
struct Call {
  unsigned begin, end;
  // Added modulo 2^32, so minus(d) shifts down by d.
  unsigned sourceOffset, targetOffset;
  double factor;
};

// Gives the kernel the factor and the offsets of call, then runs its range.
void runCall(Kernel& kernel, const Call& call) {
  // For kernels with a scalar factor; the kernel with a factor array is set up by its own test.
  kernel.setScalar("factor", call.factor);
  kernel.setScalar("sourceOffset", call.sourceOffset);
  kernel.setScalar("targetOffset", call.targetOffset);
  kernel.run(call.begin, call.end);
}

// Each pair adds factor * source to its target, and the shortest window ends the walk. In the
// first case the source window is [2, 5) and the target window [0, 3), so target 0 becomes 0 + 2 *
// 3 = 6.
TEST_F(OffsetKernels, RealArraysPairTheShiftedWindowsCutToEachLength) {
  // Marks elements that belong to no pair: a target that holds it must come out with the same
  // bits.
  const double S = kSentinel;
  struct Case {
    const char* what;
    Call call;  // begin, end, sourceOffset, targetOffset, factor
    // The bounds are cut one by one, so even the reversed range [4, 1) can update elements: with
    // offsets 2^32 - 4 the begins become 0, the ends become 2^32 - 3 and are cut to the lengths 3
    // and 4, and three pairs remain.
    std::vector<double> source, target, expected;
  } cases[] = {
      {"source shifted up by two", {0, 3, 2, 0, 2}, {S, S, 3, 4, 5}, {0, 0, 0}, {6, 8, 10}},
      {"target window [1, 5) cut to [1, 3)", {0, 4, 0, 1, 1}, {1, 1, S, S}, {S, 0, 0}, {S, 1, 1}},
      {"range reaching past the target",
       {2, 5, 0, 0, 1},
       {S, S, 3, 4, S, S},
       {S, S, 0, 0},
       {S, S, 3, 4}},
      {"source offset equal to the source length",
       {0, 3, 5, 0, 1},
       {1, 2, 3, 4, 5},
       {S, S, S},
       {S, S, S}},
      {"source offset past the source length", {0, 3, 100, 0, 1}, {1, 2, 3}, {S, S, S}, {S, S, S}},
      {"target offset equal to the target length",
       {0, 3, 0, 3, 1},
       {1, 2, 3},
       {S, S, S},
       {S, S, S}},
      {"target offset 2^31", {0, 3, 0, 1u << 31, 1}, {1, 2, 3}, {S, S, S}, {S, S, S}},
      {"source offset 2^32 - 1 shifts the source down by one",
       {3, 6, minus(1), 0, 1},
       {S, S, 30, 40, 50, S},
       {S, S, S, 0, 0, 0},
       {S, S, S, 30, 40, 50}},
      {"source window [2^32 - 1, 2) is cut to [6, 2), which is empty",
       {0, 3, minus(1), 0, 1},
       {10, 20, 30, 40, 50, 60},
       {S, S, S, S, S, S},
       {S, S, S, S, S, S}},
      {"target offset 2^32 - 2 shifts the target down by two",
       {2, 4, 0, minus(2), 1},
       {S, S, 7, 8},
       {0, 0, S, S},
       {7, 8, S, S}},
      {"both sums wrap past 2^32 to [1, 2)",
       {minus(2), minus(1), 3, 3, 2},
       {S, 5, S},
       {S, 1, S},
       {S, 11, S}},
      {"reversed range whose sums do not wrap",
       {4, 1, 0, 1, 1},
       {1, 2, 3, 4, 5, 6},
       {S, S, S, S, S, S},
       {S, S, S, S, S, S}},
      {"reversed range whose begins wrap to 0 and whose ends do not",
       {4, 1, minus(4), minus(4), 1},
       {1, 2, 3},
       {10, 10, 10, 10},
       {11, 12, 13, 10}},
      {"the longest range, cut to each length",
       {0, minus(1), 0, 0, 1},
       {1, 2, 3},
       {10, 10, 10, 10},
       {11, 12, 13, 10}},
      {"empty source", {0, 3, 0, 0, 1}, {}, {S, S, S}, {S, S, S}},
  };
  for (Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The case's own vector is bound, so a copy is needed to show afterwards that the kernel left
    // its source alone.
    const std::vector<double> source = c.source;
    // A new kernel for each case, so no binding or offset of the case before remains.
    Kernel kernel("REALn_REAL_REALn_offset");
    kernel.bindArray("source", c.source);
    kernel.bindArray("target", c.target);
    runCall(kernel, c.call);
    expectBits(c.target, c.expected);
    expectBits(c.source, source);
  }
}

// The same pairing with one factor for all three components. In the second case the target window
// [1, 4) is cut to [1, 3) and the source window to [0, 2), so the last target becomes 1 + 2 * {4,
// 5, 6} = {9, 11, 13}.
TEST_F(OffsetKernels, Vec3ArraysWithOneFactorPairTheShiftedWindows) {
  const double S = kSentinel;
  // A whole element of sentinels, for elements outside the pairs.
  const XYZ N = {S, S, S};
  struct Case {
    const char* what;
    Call call;  // begin, end, sourceOffset, targetOffset, factor
    std::vector<XYZ> source, target, expected;
  } cases[] = {
      {"source shifted up by one", {0, 1, 1, 0, 0.5}, {N, {8, 8, 8}}, {{1, 1, 1}}, {{5, 5, 5}}},
      {"target shifted up by one, source window cut to [0, 2)",
       {0, 3, 0, 1, 2},
       {{1, 2, 3}, {4, 5, 6}},
       {N, {0, 0, 0}, {1, 1, 1}},
       {N, {2, 4, 6}, {9, 11, 13}}},
      {"source offset 2^32 - 1 shifts the source down by one",
       {1, 3, minus(1), 0, -1},
       {{1, 2, 3}, {4, 5, 6}, N},
       {N, {0, 0, 0}, {0, 0, 0}},
       {N, {-1, -2, -3}, {-4, -5, -6}}},
      {"target offset equal to the target length",
       {0, 2, 0, 2, 1},
       {{1, 2, 3}, {4, 5, 6}},
       {N, N},
       {N, N}},
      {"source offset past the source length",
       {0, 2, 3, 0, 1},
       {{1, 2, 3}, {4, 5, 6}},
       {N, N},
       {N, N}},
  };
  for (Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The kernel works on these copies, so the case's own lists stay unchanged and serve as
    // expected values.
    std::vector<Vec3> source = paddedVec3s(c.source);
    std::vector<Vec3> target = paddedVec3s(c.target);
    Kernel kernel("REAL3n_REAL_REAL3n_offset");
    kernel.bindArray("source", source);
    kernel.bindArray("target", target);
    runCall(kernel, c.call);
    expectVec3s(target, c.expected);
    expectVec3s(source, c.source);
  }
}

// Three windows now limit the walk. In "each array shifted its own way" the range [1, 3) gives
// factors [0, 2), sources [2, 4) and targets [1, 3); the second pair yields 1 + 3 * {1, 2, 3} =
// {4, 7, 10}.
TEST_F(OffsetKernels, Vec3ArraysWithAFactorArrayPairTheShiftedWindows) {
  const double S = kSentinel;
  const XYZ N = {S, S, S};
  struct Case {
    const char* what;
    // A struct of its own, since Call carries a scalar factor and has no offset for a factor
    // array.
    struct {
      unsigned begin, end;
      unsigned factorOffset, sourceOffset, targetOffset;
    } call;
    std::vector<double> factor;
    std::vector<XYZ> source, target, expected;
  } cases[] = {
      {"the short factor window ends the walk",
       {0, 4, 0, 0, 0},
       {2, 3},
       {{1, 1, 1}, {1, 1, 1}, {1, 1, 1}, {1, 1, 1}},
       {{0, 0, 0}, {0, 0, 0}, N, N},
       {{2, 2, 2}, {3, 3, 3}, N, N}},
      {"factor shifted up by one",
       {0, 2, 1, 0, 0},
       {S, 2, 3},
       {{1, 1, 1}, {1, 2, 3}},
       {{0, 0, 0}, {0, 0, 0}},
       {{2, 2, 2}, {3, 6, 9}}},
      {"each array shifted its own way",
       {1, 3, minus(1), 1, 0},
       {2, 3},
       {N, N, {1, 1, 1}, {1, 2, 3}},
       {N, {0, 0, 0}, {1, 1, 1}},
       {N, {2, 2, 2}, {4, 7, 10}}},
      {"factor offset equal to the factor length",
       {0, 2, 2, 0, 0},
       {2, 3},
       {{1, 1, 1}, {1, 1, 1}},
       {N, N},
       {N, N}},
      {"empty factor array", {0, 2, 0, 0, 0}, {}, {{1, 1, 1}, {1, 1, 1}}, {N, N}, {N, N}},
  };
  for (Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The factors are bound directly, unlike the Vec3 arrays, so they need a copy to compare with.
    const std::vector<double> factor = c.factor;
    std::vector<Vec3> source = paddedVec3s(c.source);
    std::vector<Vec3> target = paddedVec3s(c.target);
    Kernel kernel("REAL3n_REALn_REAL3n_offset");
    kernel.bindArray("factor", c.factor);
    kernel.bindArray("source", source);
    kernel.bindArray("target", target);
    kernel.setScalar("factorOffset", c.call.factorOffset);
    kernel.setScalar("sourceOffset", c.call.sourceOffset);
    kernel.setScalar("targetOffset", c.call.targetOffset);
    kernel.run(c.call.begin, c.call.end);
    expectVec3s(target, c.expected);
    expectVec3s(source, c.source);
    expectBits(c.factor, factor);
  }
}

TEST_F(OffsetKernels, AFactorBeforeItsWindowIsNotRead) {
  expectInChildProcess([] {
    GuardedPage page;
    double* factor = page.open() - 1;  // element 0 lies in the faulting page
    // Elements 1 and 2 are the first doubles of the open page; element 0 cannot even be set here.
    factor[1] = 2;
    factor[2] = 3;
    std::vector<Vec3> source = paddedVec3s({{1, 1, 1}, {1, 2, 3}});
    std::vector<Vec3> target = paddedVec3s({{0, 0, 0}, {0, 0, 0}});
    Kernel kernel("REAL3n_REALn_REAL3n_offset");
    // The length 3 includes the forbidden element, so only the window [1, 3), from range [0, 2)
    // and offset 1, keeps the kernel away from it.
    kernel.bindArray("factor", factor, 3);
    kernel.bindArray("source", source);
    kernel.bindArray("target", target);
    kernel.setScalar("factorOffset", 1u);
    kernel.setScalar("sourceOffset", 0u);
    kernel.setScalar("targetOffset", 0u);
    kernel.run(0, 2);
    expectVec3s(target, {{2, 2, 2}, {3, 6, 9}});
  });
}

// Has no exact binary form, so products with it are rounded and a different order of operations
// can show in the bits.
constexpr double kScalarFactor = 0.3;

struct Storage {
  // Flat doubles: source and target hold stride doubles for each element, factor holds one.
  std::vector<double> factor, source, target;
};

// Values whose products and sums are inexact, so that a changed order of operations shows;
// padding in the fourth double of each Vec3 target element.
Storage makeStorage(const CataloguedKernel& layout, unsigned factors, unsigned sources,
                    unsigned targets) {
  // The three counts are in elements; the factors are not multiplied by the stride because each is
  // a single double.
  Storage storage{std::vector<double>(factors), std::vector<double>(sources * layout.stride),
                  std::vector<double>(targets * layout.stride)};
  for (std::size_t i = 0; i < storage.factor.size(); ++i) {
    storage.factor[i] = 0.1 * static_cast<double>(i + 1);
  }
  for (std::size_t i = 0; i < storage.source.size(); ++i) {
    storage.source[i] = 1 + static_cast<double>(i) / 7;
  }
  for (std::size_t i = 0; i < storage.target.size(); ++i) {
    // With stride 4 the doubles 3, 7, 11 and so on are padding, numbered by element; the others
    // run -1, -4/3, -5/3 and onwards.
    storage.target[i] =
        layout.stride == 4 && i % 4 == 3 ? elementPadding(i / 4) : -1 - static_cast<double>(i) / 3;
  }
  // The tests below rely on two calls with the same arguments giving the same values, since they
  // compare runs on such twins.
  return storage;
}

void bind(Kernel& kernel, const CataloguedKernel& layout, Storage& storage) {
  // The length is given in elements: 28 doubles with stride 4 are 7 elements.
  kernel.bindArray("source", storage.source.data(),
                   static_cast<unsigned>(storage.source.size() / layout.stride));
  kernel.bindArray("target", storage.target.data(),
                   static_cast<unsigned>(storage.target.size() / layout.stride));
  if (layout.factorIsArray()) {
    kernel.bindArray("factor", storage.factor);
  } else {
    kernel.setScalar("factor", kScalarFactor);
  }
}

// With offsets zero each window is the range itself, so both kernels must make the same updates in
// the same order of operations. The loops cover all 36 ranges with 0 <= begin <= end <= 7, the
// empty ones included.
TEST_F(OffsetKernels, WithOffsetsZeroMatchTheWholeArrayKernels) {
  constexpr unsigned n = 7;
  for (const CataloguedKernel* entry : offsetKernels()) {
    const CataloguedKernel& layout = *entry;
    SCOPED_TRACE(layout.implementation);
    Kernel offsetKernel(layout.implementation);
    Kernel wholeArrayKernel(layout.wholeArrayKernel);
    // Set once before the loops: binding new arrays leaves the offsets as they are.
    setOffsets(offsetKernel, layout, 0, 0, 0);
    for (unsigned begin = 0; begin <= n; ++begin) {
      for (unsigned end = begin; end <= n; ++end) {
        SCOPED_TRACE("range [" + std::to_string(begin) + ", " + std::to_string(end) + ")");
        // Updates add to the target, so each range starts from fresh storage.
        Storage shifted = makeStorage(layout, n, n, n);
        Storage whole = makeStorage(layout, n, n, n);
        bind(offsetKernel, layout, shifted);
        bind(wholeArrayKernel, layout, whole);
        offsetKernel.run(begin, end);
        wholeArrayKernel.run(begin, end);
        expectBits(shifted.target, whole.target);
      }
    }
  }
}

// Cutting a range at k cuts each window at the same pair. With k = 2, [0, 2) writes targets [2, 4)
// and [2, 6) writes [4, 8) cut to [4, 7), together the [2, 7) of the single run.
TEST_F(OffsetKernels, SplitRangesGiveTheTargetOfOneRangeWhenNoSumWraps) {
  constexpr unsigned n = 6;
  for (const CataloguedKernel* entry : offsetKernels()) {
    const CataloguedKernel& layout = *entry;
    SCOPED_TRACE(layout.implementation);
    Kernel kernel(layout.implementation);
    // Source window [1, 7), target window [2, 8) cut to [2, 7), factor window [3, 9) cut to
    // [3, 8).
    setOffsets(kernel, layout, 1, 2, 3);
    // The lengths come as factor 8, source 9, target 7, whereas setOffsets takes source, target,
    // factor.
    Storage once = makeStorage(layout, 8, 9, 7);
    bind(kernel, layout, once);
    kernel.run(0, n);
    // Both ends are included, so one of the two parts is empty at k = 0 and at k = n.
    for (unsigned k = 0; k <= n; ++k) {
      SCOPED_TRACE("split at " + std::to_string(k));
      Storage lowFirst = makeStorage(layout, 8, 9, 7);
      bind(kernel, layout, lowFirst);
      kernel.run(0, k);
      kernel.run(k, n);
      expectBits(lowFirst.target, once.target);

      // The parts may run in either order because source and target are separate here and each
      // target element belongs to one part.
      Storage highFirst = makeStorage(layout, 8, 9, 7);
      bind(kernel, layout, highFirst);
      kernel.run(k, n);
      kernel.run(0, k);
      expectBits(highFirst.target, once.target);
    }
  }
}

// Why a range must not be split freely once a sum wraps. As one range, [0, 3) has the source
// window [2^32 - 1, 2), cut to the empty [3, 2). The part [1, 3) alone has the whole window [0, 2)
// and adds 10 and 20 to targets 1 and 2.
TEST_F(OffsetKernels, WithAWrappingOffsetSplitRangesCanUpdateWhatOneRangeDoesNot) {
  std::vector<double> source = {10, 20, 30};
  std::vector<double> once = {0, 0, 0};
  std::vector<double> split = {0, 0, 0};
  Kernel kernel("REALn_REAL_REALn_offset");
  kernel.setScalar("factor", 1.0);
  kernel.setScalar("sourceOffset", minus(1));
  kernel.setScalar("targetOffset", 0u);
  kernel.bindArray("source", source);

  kernel.bindArray("target", once);
  kernel.run(0, 3);
  expectBits(once, {0, 0, 0});

  // Only the target is bound anew; source, factor and offsets carry over from the run above.
  kernel.bindArray("target", split);
  kernel.run(0, 1);
  kernel.run(1, 3);
  expectBits(split, {0, 10, 20});
}

// All arrays lie in the faulting page, so a single read or write ends the child process. Reversed
// ranges count as empty here: [2^32 - 1, 7) is cut to [8, 7).
TEST_F(OffsetKernels, EmptyRangesTouchNoElement) {
  expectInChildProcess([] {
    GuardedPage page;
    struct Case {
      const char* what;
      // One offset, used for every array of the kernel.
      unsigned begin, end, offset;
    } cases[] = {
        {"[0, 0)", 0, 0, 0},
        {"[4, 4)", 4, 4, 0},
        {"[8, 8) at the end of the arrays", 8, 8, 0},
        {"[4, 4) shifted to the end of the arrays", 4, 4, 4},
        {"[2^32 - 1, 2^32 - 1) shifted past 2^32", minus(1), minus(1), 3},
        {"reversed [5, 2)", 5, 2, 0},
        {"reversed [5, 2) shifted by 2", 5, 2, 2},
        {"reversed [2^32 - 1, 7)", minus(1), 7, 0},
    };
    for (const CataloguedKernel* entry : offsetKernels()) {
      const CataloguedKernel& layout = *entry;
      SCOPED_TRACE(layout.implementation);
      Kernel kernel(layout.implementation);
      // Eight elements take at most 8 * 32 = 256 bytes, which stay inside the guarded page.
      kernel.bindArray("source", page.guard(), 8);
      kernel.bindArray("target", page.guard(), 8);
      if (layout.factorIsArray()) {
        kernel.bindArray("factor", page.guard(), 8);
      } else {
        // The scalar factor lies outside the guarded page: the test is about array elements.
        kernel.setScalar("factor", kScalarFactor);
      }
      for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        setOffsets(kernel, layout, c.offset, c.offset, c.offset);
        kernel.run(c.begin, c.end);
      }
    }
  });
}

// Binds one storage as both source and target, gives the offsets and runs [0, end).
template <class Element>
void runOnOneStorage(Kernel& kernel, std::vector<Element>& storage, unsigned sourceOffset,
                     unsigned targetOffset, unsigned end) {
  // The factor, and its offset where there is one, must already be set by the caller.
  kernel.bindArray("source", storage);
  kernel.bindArray("target", storage);
  kernel.setScalar("sourceOffset", sourceOffset);
  kernel.setScalar("targetOffset", targetOffset);
  kernel.run(0, end);
}

// Where windows overlap, the order of the pairs decides the result. With target offset 1 the pairs
// are 0 to 1, 1 to 2 and 2 to 3, so the leading 1 travels to the end of the chain; walking
// downwards would give {1, 1, 0, 0}.
TEST_F(OffsetKernels, SourceAndTargetInOneStorageTakePairsInAscendingOrder) {
  Kernel reals("REALn_REAL_REALn_offset");
  reals.setScalar("factor", 1.0);
  std::vector<double> chain = {1, 0, 0, 0};
  runOnOneStorage(reals, chain, 0, 1, 3);
  // Each pair reads the element that the pair before it wrote.
  expectBits(chain, {1, 1, 1, 1});

  std::vector<double> ahead = {1, 2, 3, 4};
  // The pairs add 2 to 1, 3 to 2 and 4 to 3; element 3 lies outside the target window [0, 3).
  runOnOneStorage(reals, ahead, 1, 0, 3);
  // Each pair reads an element before its own update.
  expectBits(ahead, {3, 5, 7, 4});

  Kernel vectors("REAL3n_REAL_REAL3n_offset");
  vectors.setScalar("factor", 1.0);
  std::vector<Vec3> vectorChain = paddedVec3s({{1, 2, 3}, {0, 0, 0}, {0, 0, 0}});
  runOnOneStorage(vectors, vectorChain, 0, 1, 2);
  expectVec3s(vectorChain, {{1, 2, 3}, {1, 2, 3}, {1, 2, 3}});

  Kernel scaled("REAL3n_REALn_REAL3n_offset");
  // The second pair multiplies the element just written, {1, 2, 3}, by 2, which gives {2, 4, 6}.
  std::vector<double> factor = {1, 2};
  scaled.bindArray("factor", factor);
  scaled.setScalar("factorOffset", 0u);
  std::vector<Vec3> scaledChain = paddedVec3s({{1, 2, 3}, {0, 0, 0}, {0, 0, 0}});
  runOnOneStorage(scaled, scaledChain, 0, 1, 2);
  expectVec3s(scaledChain, {{1, 2, 3}, {1, 2, 3}, {2, 4, 6}});
}

TEST_F(OffsetKernels, AFactorInsideTheTargetIsReadAfreshForEachPair) {
  Kernel reals("REALn_REAL_REALn_offset");
  std::vector<double> source = {10, 10, 10};
  std::vector<double> target = {1, 2, 3};
  reals.bindArray("source", source);
  reals.bindArray("target", target);
  // Bound by address, so the kernel sees the element's current value and not the one at binding
  // time.
  reals.bindScalarAt("factor", &target[1]);
  reals.setScalar("sourceOffset", 0u);
  reals.setScalar("targetOffset", 0u);
  // The sums are 1 + 2 * 10, 2 + 2 * 10 and 3 + 22 * 10. A factor read once before the walk would
  // leave 23 in the last element.
  reals.run(0, 3);
  // The factor is 2 up to the update of element 1, which makes it 22.
  expectBits(target, {21, 22, 223});

  Kernel vectors("REAL3n_REAL_REAL3n_offset");
  std::vector<Vec3> vectorSource = paddedVec3s({{1, 1, 1}, {1, 1, 1}});
  std::vector<Vec3> vectorTarget = paddedVec3s({{1, 0, 0}, {0, 0, 0}});
  vectors.bindArray("source", vectorSource);
  vectors.bindArray("target", vectorTarget);
  vectors.bindScalarAt("factor", &vectorTarget[0].x);
  vectors.setScalar("sourceOffset", 0u);
  vectors.setScalar("targetOffset", 0u);
  // Within one element the factor is read once for all components: rereading it after x becomes 2
  // would make y and z of element 0 equal to 2.
  vectors.run(0, 2);
  // Element 0 takes the factor 1 read before its x is written; element 1 the new x, 2.
  expectVec3s(vectorTarget, {{2, 1, 1}, {2, 2, 2}});
}

// The range stays [0, 1) throughout, so only the offsets select the elements, and the target adds
// up from run to run.
TEST_F(OffsetKernels, AChangedOffsetTakesEffectAtTheNextCall) {
  Kernel kernel("REAL3n_REALn_REAL3n_offset");
  std::vector<double> factor = {1, 10};
  std::vector<Vec3> source = paddedVec3s({{1, 1, 1}, {2, 2, 2}});
  std::vector<Vec3> target = paddedVec3s({{0, 0, 0}, {0, 0, 0}});
  // The kernel reads these variables in place, so they must outlive its last run.
  unsigned factorOffset = 0;
  unsigned sourceOffset = 0;
  unsigned targetOffset = 0;
  kernel.bindArray("factor", factor);
  kernel.bindArray("source", source);
  kernel.bindArray("target", target);
  kernel.bindScalarAt("factorOffset", &factorOffset);
  kernel.bindScalarAt("sourceOffset", &sourceOffset);
  kernel.bindScalarAt("targetOffset", &targetOffset);

  kernel.run(0, 1);
  expectVec3s(target, {{1, 1, 1}, {0, 0, 0}});
  factorOffset = 1;
  // Factor 1 now applies: 1 + 10 * 1 = 11.
  kernel.run(0, 1);
  expectVec3s(target, {{11, 11, 11}, {0, 0, 0}});
  sourceOffset = 1;
  // Source 1 joins factor 1: 11 + 10 * 2 = 31.
  kernel.run(0, 1);
  expectVec3s(target, {{31, 31, 31}, {0, 0, 0}});
  targetOffset = 1;
  // The same product, 20, now goes to target 1, and target 0 keeps its 31.
  kernel.run(0, 1);
  expectVec3s(target, {{31, 31, 31}, {20, 20, 20}});
}

}  // namespace
}  // namespace zyntest
