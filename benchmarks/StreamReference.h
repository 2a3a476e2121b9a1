// Plain streaming loops over the kernels' storage seen as raw doubles, element padding
// included: what one thread can move through the memory for each layout when nothing but a
// simple loop stands in the way. Built apart from the callers so nothing is folded away.
#pragma once

#include <cstddef>

namespace zynbench {

// t[j] := s[j] * a + t[j] for j < count.
void streamReals(const double* source, double a, double* target, std::size_t count);

// t[4i + c] := s[4i + c] * f[i] + t[4i + c] for c < 4, i < count: one factor per 32 bytes.
void streamPerElementFactor(const double* factor, const double* source, double* target,
                            std::size_t count);

// t[4i + c] := ((m[12i + c] + m[12i + 4 + c]) + m[12i + 8 + c]) * s[4i + c] + t[4i + c] for
// c < 4, i < count: 96 bytes of matrix per 32 bytes of source and target.
void streamPerElementMatrix(const double* matrix, const double* source, double* target,
                            std::size_t count);

}  // namespace zynbench
