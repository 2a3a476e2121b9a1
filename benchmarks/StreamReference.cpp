/*
 * Multiply-add loops whose __restrict pointers promise that the target overlaps none of the
 * inputs, which leaves the compiler free to vectorise without overlap checks.
 */
#include "StreamReference.h"

namespace zynbench {

void streamReals(const double* __restrict source, double a, double* __restrict target,
                 std::size_t count) {
  for (std::size_t j = 0; j < count; ++j) {
    target[j] = source[j] * a + target[j];
  }
}

void streamPerElementFactor(const double* __restrict factor, const double* __restrict source,
                            double* __restrict target, std::size_t count) {
  for (std::size_t i = 0; i < count; ++i) {
    for (std::size_t c = 0; c < 4; ++c) {
      // c = 3 is the padding, computed like the rest so that all 32 bytes move.
      target[4 * i + c] = source[4 * i + c] * factor[i] + target[4 * i + c];
    }
  }
}

void streamPerElementMatrix(const double* __restrict matrix, const double* __restrict source,
                            double* __restrict target, std::size_t count) {
  for (std::size_t i = 0; i < count; ++i) {
    const double* m = matrix + 12 * i;
    for (std::size_t c = 0; c < 4; ++c) {
      // For i = 1 and c = 2 this adds matrix[14], matrix[18] and matrix[22].
      const double column = (m[c] + m[4 + c]) + m[8 + c];
      target[4 * i + c] = column * source[4 * i + c] + target[4 * i + c];
    }
  }
}

}  // namespace zynbench
