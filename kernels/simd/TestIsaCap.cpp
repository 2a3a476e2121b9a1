/*
 * Turns an environment variable's text into the highest instruction set that loop selection may
 * use, by lookup in a small table.
 */
#include "simd/TestIsaCap.h"

#include <cstdio>
#include <cstdlib>
#include <string_view>

namespace axpy::simd {

InstructionSet testIsaCap() {
  constexpr struct {
    std::string_view name;
    InstructionSet set;
  } kCaps[] = {{"avx512", InstructionSet::kAvx512},
               {"avx2", InstructionSet::kAvx2},
               {"sse2", InstructionSet::kSse2},
               {"plain", InstructionSet::kPlain}};
  const char* value = std::getenv("ZYN_TEST_ISA_CAP");
  // Must precede the loop: comparing a string_view with a null pointer is undefined.
  if (value == nullptr) {
    return InstructionSet::kAvx512;
  }
  // The whole name must match, case included: "avx2" gives kAvx2, "AVX2" reaches the abort.
  for (const auto& cap : kCaps) {
    if (cap.name == value) {
      return cap.set;
    }
  }
  std::fprintf(stderr, "ZYN_TEST_ISA_CAP=%s: expected avx512, avx2, sse2 or plain\n", value);
  std::abort();
}

}  // namespace axpy::simd
