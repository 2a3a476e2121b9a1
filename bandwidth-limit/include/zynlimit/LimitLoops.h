// Streaming loops over caller-given arrays seen as raw doubles, element padding included: the
// bytes a kernel moves per element, read and written by the simplest loop in the widest vectors
// this processor has (chosen at run time). They bound what a kernel can reach. Each takes the
// elements [begin, end) of its layout.
#pragma once

#include <cstddef>

namespace zynlimit {

// t[j] := s[j] * a + t[j] over the doubles of elements [begin, end), doublesPerElement each.
void limitReals(const double* s, double a, double* t, std::size_t doublesPerElement,
                std::size_t begin, std::size_t end);

// t[4i + c] := s[4i + c] * f[i] + t[4i + c] for c < 4: one factor per 32 bytes.
void limitPerElement(const double* f, const double* s, double* t, std::size_t begin,
                     std::size_t end);

// t[4i + c] := ((m[12i + c] + m[12i + 4 + c]) + m[12i + 8 + c]) * s[4i + c] + t[4i + c] for
// c < 4: 96 bytes of matrix per 32 bytes of source and target.
void limitMatrix(const double* m, const double* s, double* t, std::size_t begin, std::size_t end);

// The vectors the loops use here: "AVX-512F", "AVX2" or "SSE2".
const char* limitVectorsName();

}  // namespace zynlimit
