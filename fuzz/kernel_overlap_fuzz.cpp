// The kernels' fast paths against the plain model on random layouts: source, target and factor
// placed anywhere in one exactly allocated storage, at any double, so that they overlap in every
// way or not at all. A result that differs from the in-order model means that a kernel took a
// fast path where the overlap made it wrong.
#include <algorithm>
#include <cstddef>
#include <cstdint>

#include "KernelHarness.h"

namespace zynfuzz {
namespace {

// A place for count elements of elementDoubles each inside storage of size doubles.
Place fuzzedPlace(FuzzedDataProvider& data, std::size_t size, std::size_t elementDoubles,
                  bool scalar) {
  Place place;
  const std::size_t room = size >= elementDoubles ? size - elementDoubles : 0;
  place.first = data.ConsumeIntegralInRange<std::size_t>(0, room);
  const std::size_t fits = (size - place.first) / elementDoubles;
  place.count = scalar ? 1 : data.ConsumeIntegralInRange<unsigned>(0, static_cast<unsigned>(fits));
  return place;
}

}  // namespace

void fuzzOne(FuzzedDataProvider& data) {
  Run run;
  run.shape = &fuzzedShape(data);
  const bool factorArray = run.shape->factorIsArray();
  // At least room for the scalar factor.
  const std::size_t size = data.ConsumeIntegralInRange<std::size_t>(12, 1200);
  run.blockSizes = {size};
  run.source = fuzzedPlace(data, size, run.shape->stride, false);
  run.target = fuzzedPlace(data, size, run.shape->stride, false);
  run.factor = fuzzedPlace(data, size, factorDoubles(run.shape->factor), !factorArray);
  checkFuzzedRun(data, run);
}

}  // namespace zynfuzz
