/*
 * Wraps each limit loop in a zyn::CpuKernel and registers it per size and thread count. When a
 * case runs, its setup fetches the arrays and binds the loop to them in a lambda over a range;
 * runDomain makes a kernel of that lambda and returns the pass to time. Building the kernel thus
 * stays outside the timing.
 */
#include "LimitPeer.h"

#include <boost/function.hpp>
#include <functional>
#include <memory>
#include <utility>

#include "Arrays.h"
#include "OurKernels.h"
#include "Registration.h"
#include "zyn/CountedRef.h"
#include "zyn/CpuKernel.h"
#include "zyn/Name.h"
#include "zynlimit/LimitLoops.h"

namespace zynbench {
namespace {

using Range = zyn::IndexRangeT<unsigned int>;
using zynlimit::limitMatrix;
using zynlimit::limitPerElement;
using zynlimit::limitReals;

// A host kernel without parameters whose range callback is a limit loop.
class LimitKernel : public zyn::CpuKernel {
 public:
  // RangeCallback is built from a boost::function here, so the std::function is moved into a
  // lambda that forwards each range to it.
  explicit LimitKernel(std::function<void(Range)> loop)
      : CpuKernel(zyn::Name("limit"), zyn::RangeCallback(boost::function<void(Range)>(
                                          [loop = std::move(loop)](Range r) { loop(r); }))) {}
};

std::function<void()> runDomain(std::function<void(Range)> loop, unsigned n, unsigned threads) {
  auto kernel = std::make_shared<zyn::CountedRef<zyn::CpuKernel>>();
  *kernel = new LimitKernel(std::move(loop));
  // The pass shares ownership of the kernel, so copies of this std::function run the same one,
  // which lives as long as the last of them.
  return [kernel, n, threads] { (*kernel)->runDomain({0, n}, threads, kGrainSize); };
}

}  // namespace

void registerLimitLoops(const Sweep& sweep) {
  registerCases(sweep, "limit/reals", kReals, Threads::All, [](unsigned n, unsigned threads) {
    RealArrays& a = realArrays(n);
    // The capture refers to the arrays object itself, not to the local reference a, so the pass
    // stays usable after this setup returns while those arrays exist.
    return runDomain(
        [&a](Range r) {
          limitReals(a.source.data(), kFactor, a.target.data(), 1, r.begin(), r.end());
        },
        n, threads);
  });
  registerCases(sweep, "limit/vec3s", kVec3s, Threads::All, [](unsigned n, unsigned threads) {
    Vec3Arrays& a = vec3Arrays(n);
    return runDomain(
        [&a](Range r) {
          // A Vec3 is stored as four doubles, padding included, hence 4 where the reals case
          // passes 1; r still counts whole elements.
          limitReals(a.source.doubles(), kFactor, a.target.doubles(), 4, r.begin(), r.end());
        },
        n, threads);
  });
  registerCases(sweep, "limit/vec3s_per_element", kVec3sPerElement, Threads::All,
                [](unsigned n, unsigned threads) {
                  PerElementArrays& a = perElementArrays(n);
                  return runDomain(
                      [&a](Range r) {
                        limitPerElement(a.factor.data(), a.source.doubles(), a.target.doubles(),
                                        r.begin(), r.end());
                      },
                      n, threads);
                });
  registerCases(sweep, "limit/vec3s_matrix", kVec3sMatrix, Threads::All,
                [](unsigned n, unsigned threads) {
                  MatrixArrays& a = matrixArrays(n);
                  return runDomain(
                      [&a](Range r) {
                        limitMatrix(a.factor.doubles(), a.source.doubles(), a.target.doubles(),
                                    r.begin(), r.end());
                      },
                      n, threads);
                });
}

}  // namespace zynbench
