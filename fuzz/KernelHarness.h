// Runs a kernel of the real plugin module, loaded by the stand-in host, on storage laid out as a
// fuzz input says, beside a plain model of the kernel that updates the elements one by one in
// ascending order, and checks that both leave every double of the storage with the same bits.
// Storage is allocated exactly, so that AddressSanitizer catches any access past an array.
#pragma once

#include <fuzzer/FuzzedDataProvider.h>

#include <cstddef>
#include <cstdint>
#include <vector>

namespace zynfuzz {

enum class Factor { Real, Vec3, RealArray, MatrixArray };

struct KernelShape {
  const char* implementation;
  unsigned stride;  // doubles per source and target element: 1 for Real, 4 for Vec3
  Factor factor;
  bool offsets;  // an offset kernel: any range, windows cut to each array
};

// One of the eight implementations, as data picks.
const KernelShape& fuzzedShape(FuzzedDataProvider& data);
// Whether the factor is an array, one element for each target element, rather than a scalar.
bool factorIsArray(Factor factor);

// Where an array or scalar lives: block `block` of the storage, from double `first` on.
struct Place {
  std::size_t block = 0;
  std::size_t first = 0;
  unsigned count = 0;  // elements; 1 for a scalar
};

struct Run {
  const KernelShape* shape;
  std::vector<std::size_t> blockSizes;  // doubles of each exactly allocated block
  Place source, target, factor;
  std::uint32_t sourceOffset = 0, targetOffset = 0, factorOffset = 0;
  std::vector<std::pair<std::uint32_t, std::uint32_t>> ranges;  // run in order
};

// Doubles that an element of the factor takes: 1, 3 (a Vec3 scalar: x, y, z), 1 or 12.
std::size_t factorDoubles(Factor factor);
// Completes run, whose implementation and layout are set, with offsets (for the offset kernels)
// and ranges from data; fills the storage from data, runs the kernel and the model on copies,
// and aborts with a report when their bits differ.
void checkFuzzedRun(FuzzedDataProvider& data, Run& run);

// Defined by each fuzz target, called for every input: lays out a run from data and checks it.
void fuzzOne(FuzzedDataProvider& data);

}  // namespace zynfuzz
