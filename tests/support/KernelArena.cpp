/*
 * Lays out a kernel's storage in one vector of doubles, fills that vector with reproducible values
 * and runs a kernel on it. A Binding carries the layout: separateArrays makes one, arenaSize turns
 * it into a length, randomArena fills that length, and runKernel binds and runs. Callers may
 * change the Binding in between to make arrays overlap.
 */
#include "KernelArena.h"

#include <algorithm>

#include "TestValues.h"

namespace zyntest {

Binding separateArrays(const CataloguedKernel& k, unsigned count, std::size_t shift) {
  // Rounds up to a multiple of kVec3Doubles that is strictly larger than the array. With four
  // doubles per Vec3, 5 reals take 8 and 4 reals also take 8, so each start keeps the same shift.
  const std::size_t arrayDoubles = (count * k.stride + kVec3Doubles) / kVec3Doubles * kVec3Doubles;
  Binding b{};
  b.source = kVec3Doubles + shift;
  b.target = b.source + arrayDoubles + kVec3Doubles;
  b.factor = b.target + arrayDoubles + kVec3Doubles;
  b.sourceCount = b.targetCount = b.factorCount = count;
  b.end = count;
  return b;
}

std::size_t arenaSize(const CataloguedKernel& k, const Binding& b) {
  // Reserves three doubles even for a factor count of 0, because a scalar factor can be a vector.
  // Only counts enter the size, not the element offsets.
  const std::size_t factorEnd =
      b.factor + std::max<std::size_t>(b.factorCount * k.factorStride(), 3);
  return std::max({b.source + b.sourceCount * k.stride, b.target + b.targetCount * k.stride,
                   factorEnd}) +
         kVec3Doubles;
}

void bindIntoArena(Kernel& kernel, const CataloguedKernel& k, std::vector<double>& arena,
                   const Binding& b) {
  // The kernel works on the arena's own memory, so the vector must not be resized while the kernel
  // is in use.
  kernel.bindArray("source", arena.data() + b.source, b.sourceCount);
  kernel.bindArray("target", arena.data() + b.target, b.targetCount);
  if (k.factorIsArray()) {
    kernel.bindArray("factor", arena.data() + b.factor, b.factorCount);
  } else {
    kernel.bindScalarAt("factor", arena.data() + b.factor);
  }
  if (k.hasOffsets()) {
    setOffsets(kernel, k, b.sourceOffset, b.targetOffset, b.factorOffset);
  }
}

void runKernel(const CataloguedKernel& k, std::vector<double>& arena, const Binding& b) {
  Kernel kernel(k.implementation);
  bindIntoArena(kernel, k, arena, b);
  kernel.run(b.begin, b.end);
}

void setOffsets(Kernel& kernel, const CataloguedKernel& k, unsigned source, unsigned target,
                unsigned factor) {
  kernel.setScalar("sourceOffset", source);
  kernel.setScalar("targetOffset", target);
  if (k.factorIsArray()) {
    kernel.setScalar("factorOffset", factor);
  }
}

double randomValue(std::mt19937_64& random) {
  const std::uint64_t bits = random();
  const std::uint64_t sign = bits & 0x8000'0000'0000'0000u;
  const std::uint64_t mantissa = bits & 0x000F'FFFF'FFFF'FFFFu;
  // Six of the twelve outcomes are special values, the other six ordinary numbers.
  switch (random() % 12) {
    case 0:
      return fromBits(sign | 0x7FF0'0000'0000'0000u | kQuietBit | mantissa);
    case 1:
      // The shift clears the quiet bit, and the final 1 keeps the mantissa from being zero, which
      // would mean infinity.
      return fromBits(sign | 0x7FF0'0000'0000'0000u | (mantissa >> 1) | 1);
    case 2:
      return fromBits(sign | 0x7FF0'0000'0000'0000u);
    case 3:
      return fromBits(sign);
    case 4:
      return fromBits(sign | mantissa);
    case 5:
      return fromBits(sign | (std::uint64_t{0x7FE} << 52) | mantissa);
    default:
      // Exponents run from -8 to 7, so magnitudes lie from 1/256 up to just below 256.
      return fromBits(sign | ((std::uint64_t{1023 - 8} + random() % 16) << 52) | mantissa);
  }
}

double ordinaryValue(std::mt19937_64& random) {
  return std::uniform_real_distribution<double>(-4.0, 4.0)(random);
}

std::vector<double> randomArena(std::size_t size, std::uint64_t seed,
                                double (*value)(std::mt19937_64&)) {
  std::mt19937_64 random(seed);
  std::vector<double> arena(size);
  for (std::size_t i = 0; i < size; ++i) {
    // Adding the index makes each padding NaN distinct: double 3 holds 0x7FF4000000000003. No
    // random number is drawn for these places.
    arena[i] =
        i % kVec3Doubles == kVec3Doubles - 1 ? fromBits(0x7FF4'0000'0000'0000u + i) : value(random);
  }
  return arena;
}

}  // namespace zyntest
