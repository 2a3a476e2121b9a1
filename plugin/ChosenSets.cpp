// The test build's report of the loops it chose: "reals=AVX2 vec3s=SSE2 ..." with the names of
// the instruction sets as nameOf gives them, for the tests that check the cap took effect.
#include <string>

#include "simd/Variants.h"

extern "C" [[gnu::visibility("default")]] const char* zyn_test_chosen_sets() {
  namespace simd = axpy::simd;
  static const std::string sets =
      std::string("reals=") + simd::nameOf(simd::chosen.reals.set) +
      " vec3s=" + simd::nameOf(simd::chosen.vec3s.set) +
      " vec3sPerElement=" + simd::nameOf(simd::chosen.vec3sPerElement.set) +
      " vec3sDot=" + simd::nameOf(simd::chosen.vec3sDot.set) +
      " matrixVec3s=" + simd::nameOf(simd::chosen.matrixVec3s.set);
  return sets.c_str();
}
