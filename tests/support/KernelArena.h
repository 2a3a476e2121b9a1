// Any kernel of the catalogue bound into one arena of doubles: every array and scalar lives at
// an offset of its own in the arena, so that sharing storage is a matter of offsets.
#pragma once

#include <cstddef>
#include <cstdint>
#include <random>
#include <vector>

#include "KernelCatalogue.h"
#include "PluginTest.h"

namespace zyntest {

// Where each parameter lives in the arena (offsets in doubles), how long each array is, the
// range and, for the offset kernels, the offsets.
struct Binding {
  std::size_t source, target, factor;
  unsigned sourceCount, targetCount, factorCount;
  unsigned begin, end;
  unsigned sourceOffset = 0, targetOffset = 0, factorOffset = 0;
};

// Source, target and factor one after another with gaps between them, all starting shift
// doubles past a multiple of four; every array has count elements and the range is [0, count).
Binding separateArrays(const CataloguedKernel& k, unsigned count, std::size_t shift);
// The doubles an arena needs for b, with room after its last array.
std::size_t arenaSize(const CataloguedKernel& k, const Binding& b);

// Binds the kernel's parameters into arena as b says and gives it b's offsets.
void bindIntoArena(Kernel& kernel, const CataloguedKernel& k, std::vector<double>& arena,
                   const Binding& b);
// A new kernel of k bound into arena, run over b's range.
void runKernel(const CataloguedKernel& k, std::vector<double>& arena, const Binding& b);
// Gives an offset kernel its offsets; factor only where it has a factor array.
void setOffsets(Kernel& kernel, const CataloguedKernel& k, unsigned source, unsigned target,
                unsigned factor);

// Ordinary numbers mixed with NaNs with payloads (quiet and signalling), infinities, signed
// zeros, subnormals and numbers large enough for products to overflow.
double randomValue(std::mt19937_64& random);
// Finite numbers of moderate size, whose sums and products stay ordinary.
double ordinaryValue(std::mt19937_64& random);
// Random values, except that every fourth double, the padding of Vec3 arrays that start at a
// multiple of four, holds a signalling NaN of its own: any write there would change it.
std::vector<double> randomArena(std::size_t size, std::uint64_t seed,
                                double (*value)(std::mt19937_64&) = randomValue);

}  // namespace zyntest
