/*
 * Registers the plugin's kernels through registerCases. The register functions differ in array
 * layout and in whether the factor is a scalar or an array; each setup lambda creates a kernel,
 * sets its scalars, binds its arrays and hands it to runDomain, which returns the pass to time.
 * Setup happens when a case runs, not at registration, and is done before the timed loop starts.
 */
#include "OurKernels.h"

#include <memory>
#include <string>
#include <vector>

#include "Arrays.h"
#include "BenchmarkPlugin.h"
#include "Registration.h"
#include "zynhost/HostedKernel.h"

namespace zynbench {
namespace {

// A kernel of the named implementation; offset kernels get every offset 0, so that they do the
// work of their whole-array twins.
std::shared_ptr<zynhost::HostedKernel> makeKernel(const char* name,
                                                  const std::vector<const char*>& offsets) {
  auto kernel = std::make_shared<zynhost::HostedKernel>(implementation(name));
  for (const char* offset : offsets) {
    kernel->setScalar(offset, 0u);
  }
  return kernel;
}

std::function<void()> runDomain(std::shared_ptr<zynhost::HostedKernel> kernel, unsigned n,
                                unsigned threads) {
  // The closure holds its own shared_ptr, which keeps the kernel alive for every repetition of the
  // pass after the setup's pointer is gone.
  return [kernel, n, threads] { kernel->get().runDomain({0, n}, threads, kGrainSize); };
}

// The reals kernel of that name under the name registered, on arrays shift bytes past a 64-byte
// boundary.
void registerReals(const Sweep& sweep, const char* name, const std::vector<const char*>& offsets,
                   const std::string& registered = {}, std::size_t shift = 0,
                   Threads which = Threads::All) {
  // The lambda runs after this call has returned, so [=] copies offsets, which is a temporary at
  // the call sites. Only the pointer of name is copied, so the text must outlive the benchmarks,
  // as a string literal does.
  registerCases(sweep, registered.empty() ? name : registered, kReals, which,
                [=](unsigned n, unsigned threads) {
                  RealArrays& arrays = realArrays(n, shift);
                  auto kernel = makeKernel(name, offsets);
                  kernel->setScalar("factor", kFactor);
                  kernel->bindArray("source", arrays.source.data(), n);
                  kernel->bindArray("target", arrays.target.data(), n);
                  return runDomain(kernel, n, threads);
                });
}

// Factor is deduced from the call, so one body serves the kernels set with kFactor and the one set
// with kVec3Factor.
template <class Factor>
void registerVec3s(const Sweep& sweep, const char* name, Factor factor,
                   const std::vector<const char*>& offsets) {
  registerCases(sweep, name, kVec3s, Threads::All, [=](unsigned n, unsigned threads) {
    Vec3Arrays& arrays = vec3Arrays(n);
    auto kernel = makeKernel(name, offsets);
    kernel->setScalar("factor", factor);
    kernel->bindArray("source", arrays.source.data(), n);
    kernel->bindArray("target", arrays.target.data(), n);
    return runDomain(kernel, n, threads);
  });
}

// Here factor is an array of n reals, bound like source and target, instead of a scalar set once.
void registerPerElement(const Sweep& sweep, const char* name,
                        const std::vector<const char*>& offsets) {
  registerCases(sweep, name, kVec3sPerElement, Threads::All, [=](unsigned n, unsigned threads) {
    PerElementArrays& arrays = perElementArrays(n);
    auto kernel = makeKernel(name, offsets);
    kernel->bindArray("factor", arrays.factor.data(), n);
    kernel->bindArray("source", arrays.source.data(), n);
    kernel->bindArray("target", arrays.target.data(), n);
    return runDomain(kernel, n, threads);
  });
}

void registerMatrix(const Sweep& sweep) {
  const char* name = "REAL3n_3x3n_REAL3n";
  registerCases(sweep, name, kVec3sMatrix, Threads::All, [=](unsigned n, unsigned threads) {
    MatrixArrays& arrays = matrixArrays(n);
    auto kernel = makeKernel(name, {});
    kernel->bindArray("factor", arrays.factor.data(), n);
    kernel->bindArray("source", arrays.source.data(), n);
    kernel->bindArray("target", arrays.target.data(), n);
    return runDomain(kernel, n, threads);
  });
}

}  // namespace

void registerOurKernels(const Sweep& sweep) {
  registerReals(sweep, "REALn__REAL_REALn", {});
  // The same kernel and work under a second name, on arrays shifted by kMallocShift, so that the
  // two threads:1 results differ by array placement alone; Threads::OneOnly skips the other thread
  // counts.
  registerReals(sweep, "REALn__REAL_REALn", {}, "REALn__REAL_REALn@align16", kMallocShift,
                Threads::OneOnly);
  registerReals(sweep, "REALn_REAL_REALn_offset", {"sourceOffset", "targetOffset"});
  registerVec3s(sweep, "REAL3n_REAL_REAL3n", kFactor, {});
  registerVec3s(sweep, "REAL3n_REAL3_REAL3n", kVec3Factor, {});
  registerVec3s(sweep, "REAL3n_REAL_REAL3n_offset", kFactor, {"sourceOffset", "targetOffset"});
  registerPerElement(sweep, "REAL3n_REAL_REAL3", {});
  // Three offsets, because the factor is an array too and has its own; the kernels with a scalar
  // factor list two.
  registerPerElement(sweep, "REAL3n_REALn_REAL3n_offset",
                     {"factorOffset", "sourceOffset", "targetOffset"});
  registerMatrix(sweep);
}

}  // namespace zynbench
