// How the AVX2 Vec3 loops store x, y and z: the AVX2 Vec3s loop itself, with its 16-byte and
// 8-byte stores, against its twin with one masked store (vmaskmovpd) per element, on one thread,
// batch by batch in one process, alternating which goes first. Prints, per size, the median over
// rounds of the masked-store loop's time over the split-store loop's (above 1: the split stores are
// faster) with the lowest and highest round, and each loop's nanoseconds per element. Needs AVX2.
#include <immintrin.h>

#include <CLI/CLI.hpp>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <vector>

#include "BatchTiming.h"
#include "Buffer.h"
// The header's other loops go unused here.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wunused-function"
#include "simd/Avx2.h"
#pragma GCC diagnostic pop

namespace {

using axpy::Vec3;
using axpy::avx2::Loads;

// t[i].c := s[i].c * f + t[i].c loaded as the AVX2 Vec3s loop loads it for n elements, stored
// with one masked store per element.
[[gnu::target("avx2")]] void vec3sMaskedStores(const Vec3* s, double f, Vec3* t, std::size_t n) {
  const __m256d factor = _mm256_set1_pd(f);
  const __m256i xyz = _mm256_set_epi64x(0, -1, -1, -1);
  axpy::avx2::byRangeSize(
      n, 2 * sizeof(Vec3), [&]<Loads kLoads>() __attribute__((target("avx2"))) {
        for (std::size_t i = 0; i < n; ++i) {
          const __m256d product = _mm256_mul_pd(axpy::avx2::loadXYZ<kLoads>(&s[i].x), factor);
          _mm256_maskstore_pd(&t[i].x, xyz,
                              _mm256_add_pd(product, axpy::avx2::loadXYZ<kLoads>(&t[i].x)));
        }
      });
}

double median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<unsigned> sizes = {1024, 4096, 32768};
  unsigned rounds = 21;
  CLI::App app("AVX2 Vec3 stores: 16 + 8 bytes against vmaskmovpd, interleaved");
  app.add_option("--n", sizes, "Elements (repeatable)");
  app.add_option("--rounds", rounds, "Rounds per size")->check(CLI::Range(1u, 1000u));
  CLI11_PARSE(app, argc, argv);
  if (!__builtin_cpu_supports("avx2")) {
    std::fprintf(stderr, "vec3_store_benchmark: this processor has no AVX2\n");
    return 1;
  }
  std::printf(
      "| n | masked / split: median (lowest-highest) | split ns/element | masked ns/element |\n");
  std::printf("|---:|---|---:|---:|\n");
  constexpr std::chrono::milliseconds kBatchTime(2);
  for (unsigned n : sizes) {
    zynbench::Buffer<Vec3> source(n, Vec3{1.0, 2.0, 3.0, 0.0});
    zynbench::Buffer<Vec3> target(n, Vec3{0.5, 0.25, 0.125, 0.0});
    const auto split = [&] { axpy::avx2::axpyVec3s(source.data(), 1e-9, target.data(), n); };
    const auto masked = [&] { vec3sMaskedStores(source.data(), 1e-9, target.data(), n); };
    std::vector<double> ratios, splitTimes, maskedTimes;
    for (unsigned round = 0; round < rounds; ++round) {
      double splitSeconds = 0.0, maskedSeconds = 0.0;
      if (round % 2 == 0) {
        splitSeconds = zynbench::secondsPerCall(split, kBatchTime, 3);
        maskedSeconds = zynbench::secondsPerCall(masked, kBatchTime, 3);
      } else {
        maskedSeconds = zynbench::secondsPerCall(masked, kBatchTime, 3);
        splitSeconds = zynbench::secondsPerCall(split, kBatchTime, 3);
      }
      ratios.push_back(maskedSeconds / splitSeconds);
      splitTimes.push_back(splitSeconds * 1e9 / n);
      maskedTimes.push_back(maskedSeconds * 1e9 / n);
    }
    std::printf("| %u | %.2f (%.2f-%.2f) | %.3f | %.3f |\n", n, median(ratios),
                *std::min_element(ratios.begin(), ratios.end()),
                *std::max_element(ratios.begin(), ratios.end()), median(splitTimes),
                median(maskedTimes));
  }
  return 0;
}
