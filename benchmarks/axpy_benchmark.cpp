// Throughput of the eight AXPY kernels, each run through the stand-in host on one thread over
// [0, n), next to a plain streaming loop over the same storage. The argument is the storage
// of all arrays together in KiB, from L1-resident to well out of cache. bytes_per_second
// counts bytes read plus bytes written, whole elements as the memory moves them.
#include <benchmark/benchmark.h>

#include "BenchmarkPlugin.h"
#include "Buffer.h"
#include "StreamReference.h"
#include "zyn/Matrix3x3.h"
#include "zyn/Vec3.h"
#include "zynhost/HostedKernel.h"

namespace zynbench {
namespace {

using Vec3 = zyn::Vec3T<double>;
using Matrix3x3 = zyn::Matrix3x3T<double>;

constexpr double kFactor = 1.0e-3;
constexpr Vec3 kVec3 = {1.0, 2.0, 3.0, 0.0};
constexpr Matrix3x3 kMatrix = {{{1e-3, 0, 0, 0}, {0, 1e-3, 0, 0}, {0, 0, 1e-3, 0}}};

// Bytes per element: storage of all arrays, and storage plus the target once more (written).
struct Layout {
  std::size_t storage;
  std::size_t moved;
};
constexpr Layout kReals = {2 * sizeof(double), 3 * sizeof(double)};
constexpr Layout kVec3s = {2 * sizeof(Vec3), 3 * sizeof(Vec3)};
constexpr Layout kVec3sPerElementFactor = {kVec3s.storage + sizeof(double),
                                           kVec3s.moved + sizeof(double)};
constexpr Layout kVec3sPerElementMatrix = {kVec3s.storage + sizeof(Matrix3x3),
                                           kVec3s.moved + sizeof(Matrix3x3)};

unsigned elementCount(const benchmark::State& state, Layout layout) {
  return static_cast<unsigned>(static_cast<std::size_t>(state.range(0)) * 1024 / layout.storage);
}

// Runs pass over and over and reports the bytes it moves.
template <class Pass>
void measure(benchmark::State& state, Layout layout, unsigned n, Pass pass) {
  for (auto _ : state) {
    pass();
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * n * layout.moved));
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * n));
}

void runKernel(benchmark::State& state, zynhost::HostedKernel& kernel, Layout layout, unsigned n) {
  measure(state, layout, n, [&] { kernel.run(0, n); });
}

void realsScalarFactor(benchmark::State& state, const char* name, unsigned shift) {
  const unsigned n = elementCount(state, kReals);
  Buffer<double> source(n + shift, 1.0);
  Buffer<double> target(n, 0.0);
  zynhost::HostedKernel kernel(implementation(name));
  kernel.setScalar("factor", kFactor);
  kernel.bindArray("source", source.data(), source.count());
  kernel.bindArray("target", target.data(), target.count());
  if (shift != 0) {
    kernel.setScalar("sourceOffset", shift);
    kernel.setScalar("targetOffset", 0u);
  }
  runKernel(state, kernel, kReals, n);
}

template <class Factor>
void vec3sScalarFactor(benchmark::State& state, const char* name, const Factor& factor,
                       unsigned shift) {
  const unsigned n = elementCount(state, kVec3s);
  Buffer<Vec3> source(n + shift, kVec3);
  Buffer<Vec3> target(n, Vec3{});
  zynhost::HostedKernel kernel(implementation(name));
  kernel.setScalar("factor", factor);
  kernel.bindArray("source", source.data(), source.count());
  kernel.bindArray("target", target.data(), target.count());
  if (shift != 0) {
    kernel.setScalar("sourceOffset", shift);
    kernel.setScalar("targetOffset", 0u);
  }
  runKernel(state, kernel, kVec3s, n);
}

void vec3sPerElementFactor(benchmark::State& state, const char* name, unsigned shift) {
  const unsigned n = elementCount(state, kVec3sPerElementFactor);
  Buffer<double> factor(n + shift, kFactor);
  Buffer<Vec3> source(n + shift, kVec3);
  Buffer<Vec3> target(n, Vec3{});
  zynhost::HostedKernel kernel(implementation(name));
  kernel.bindArray("factor", factor.data(), factor.count());
  kernel.bindArray("source", source.data(), source.count());
  kernel.bindArray("target", target.data(), target.count());
  if (shift != 0) {
    kernel.setScalar("factorOffset", shift);
    kernel.setScalar("sourceOffset", shift);
    kernel.setScalar("targetOffset", 0u);
  }
  runKernel(state, kernel, kVec3sPerElementFactor, n);
}

void vec3sPerElementMatrix(benchmark::State& state) {
  const unsigned n = elementCount(state, kVec3sPerElementMatrix);
  Buffer<Matrix3x3> factor(n, kMatrix);
  Buffer<Vec3> source(n, kVec3);
  Buffer<Vec3> target(n, Vec3{});
  zynhost::HostedKernel kernel(implementation("REAL3n_3x3n_REAL3n"));
  kernel.bindArray("factor", factor.data(), n);
  kernel.bindArray("source", source.data(), n);
  kernel.bindArray("target", target.data(), n);
  runKernel(state, kernel, kVec3sPerElementMatrix, n);
}

void referenceReals(benchmark::State& state, Layout layout, std::size_t doublesPerElement) {
  const unsigned n = elementCount(state, layout);
  Buffer<double> source(n * doublesPerElement, 1.0);
  Buffer<double> target(n * doublesPerElement, 0.0);
  measure(state, layout, n,
          [&] { streamReals(source.data(), kFactor, target.data(), n * doublesPerElement); });
}

void referencePerElementFactor(benchmark::State& state) {
  const unsigned n = elementCount(state, kVec3sPerElementFactor);
  Buffer<double> factor(n, kFactor);
  Buffer<Vec3> source(n, kVec3);
  Buffer<Vec3> target(n, Vec3{});
  measure(state, kVec3sPerElementFactor, n,
          [&] { streamPerElementFactor(factor.data(), source.doubles(), target.doubles(), n); });
}

void referencePerElementMatrix(benchmark::State& state) {
  const unsigned n = elementCount(state, kVec3sPerElementMatrix);
  Buffer<Matrix3x3> factor(n, kMatrix);
  Buffer<Vec3> source(n, kVec3);
  Buffer<Vec3> target(n, Vec3{});
  measure(state, kVec3sPerElementMatrix, n,
          [&] { streamPerElementMatrix(factor.doubles(), source.doubles(), target.doubles(), n); });
}

void registerAll() {
  constexpr unsigned kShift = 1;
  constexpr std::size_t kDoublesPerVec3 = sizeof(Vec3) / sizeof(double);
  const auto add = [](const char* name, auto run) {
    benchmark::RegisterBenchmark(name, run)
        ->Arg(16)
        ->Arg(256)
        ->Arg(4 * 1024)
        ->Arg(256 * 1024)
        ->Unit(benchmark::kMicrosecond);
  };
  // Each kernel, then the plain loop over the same storage.
  add("REALn__REAL_REALn",
      [](benchmark::State& s) { realsScalarFactor(s, "REALn__REAL_REALn", 0); });
  add("REALn_REAL_REALn_offset",
      [](benchmark::State& s) { realsScalarFactor(s, "REALn_REAL_REALn_offset", kShift); });
  add("stream/reals", [](benchmark::State& s) { referenceReals(s, kReals, 1); });
  add("REAL3n_REAL_REAL3n",
      [](benchmark::State& s) { vec3sScalarFactor(s, "REAL3n_REAL_REAL3n", kFactor, 0); });
  add("REAL3n_REAL3_REAL3n",
      [](benchmark::State& s) { vec3sScalarFactor(s, "REAL3n_REAL3_REAL3n", kVec3, 0); });
  add("REAL3n_REAL_REAL3n_offset", [](benchmark::State& s) {
    vec3sScalarFactor(s, "REAL3n_REAL_REAL3n_offset", kFactor, kShift);
  });
  add("stream/vec3s", [](benchmark::State& s) { referenceReals(s, kVec3s, kDoublesPerVec3); });
  add("REAL3n_REAL_REAL3",
      [](benchmark::State& s) { vec3sPerElementFactor(s, "REAL3n_REAL_REAL3", 0); });
  add("REAL3n_REALn_REAL3n_offset",
      [](benchmark::State& s) { vec3sPerElementFactor(s, "REAL3n_REALn_REAL3n_offset", kShift); });
  add("stream/vec3s_per_element_factor", referencePerElementFactor);
  add("REAL3n_3x3n_REAL3n", vec3sPerElementMatrix);
  add("stream/vec3s_per_element_matrix", referencePerElementMatrix);
}

}  // namespace
}  // namespace zynbench

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) {
    return 1;
  }
  zynbench::registerAll();
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
