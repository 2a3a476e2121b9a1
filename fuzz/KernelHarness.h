// Runs a kernel of the real plugin module, loaded by the stand-in host, on storage laid out as a
// fuzz input says, beside the oracle's plain model of the kernel (elements one by one in
// ascending order), and checks that both leave every double of the storage with the same bits.
// Storage is allocated exactly, so that AddressSanitizer catches any access past an array.
#pragma once

#include <fuzzer/FuzzedDataProvider.h>

#include <cstddef>
#include <cstdint>
#include <vector>

#include "KernelCatalogue.h"

namespace zynfuzz {

// One of the eight implementations of the catalogue, as data picks.
const zyntest::CataloguedKernel& fuzzedShape(FuzzedDataProvider& data);

// Where an array or scalar lives: block `block` of the storage, from double `first` on.
struct Place {
  std::size_t block = 0;
  std::size_t first = 0;
  unsigned count = 0;  // elements; 1 for a scalar
};

struct Run {
  const zyntest::CataloguedKernel* shape;
  std::vector<std::size_t> blockSizes;  // doubles of each exactly allocated block
  Place source, target, factor;
  std::uint32_t sourceOffset = 0, targetOffset = 0, factorOffset = 0;
  std::vector<std::pair<std::uint32_t, std::uint32_t>> ranges;  // run in order
};

// Doubles that an element of the factor takes: 1, 3 (a Vec3 scalar: x, y, z), 1 or 12.
std::size_t factorDoubles(zyntest::FactorKind factor);
// Completes run, whose implementation and layout are set, with offsets (for the offset kernels)
// and ranges from data; fills the storage from data, runs the kernel and the model on copies,
// and aborts with a report when their bits differ.
void checkFuzzedRun(FuzzedDataProvider& data, Run& run);

// Defined by each fuzz target, called for every input: lays out a run from data and checks it.
void fuzzOne(FuzzedDataProvider& data);

}  // namespace zynfuzz
