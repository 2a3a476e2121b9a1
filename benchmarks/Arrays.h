// The arrays of one benchmark case: for a layout and n elements, one set of 64-byte aligned
// arrays (and of reals also one 16 bytes past, as malloc and NumPy give them), made on first
// use and kept for the whole run, so that our kernels and every peer of that layout run on the
// very same storage.
#pragma once

#include "Buffer.h"
#include "Layouts.h"

namespace zynbench {

inline constexpr double kFactor = 1.0e-3;
inline constexpr Vec3 kVec3Factor = {1.0e-3, 2.0e-3, 3.0e-3, 0.0};

// Where the arrays as malloc and NumPy give them start: this far past a 64-byte boundary.
inline constexpr std::size_t kMallocShift = 16;

struct RealArrays {
  RealArrays(unsigned n, std::size_t shift);
  Buffer<double> source;
  Buffer<double> target;
};

struct Vec3Arrays {
  explicit Vec3Arrays(unsigned n);
  Buffer<Vec3> source;
  Buffer<Vec3> target;
};

struct PerElementArrays {
  explicit PerElementArrays(unsigned n);
  Buffer<double> factor;
  Buffer<Vec3> source;
  Buffer<Vec3> target;
};

struct MatrixArrays {
  explicit MatrixArrays(unsigned n);
  Buffer<Matrix3x3> factor;
  Buffer<Vec3> source;
  Buffer<Vec3> target;
};

RealArrays& realArrays(unsigned n, std::size_t shift = 0);
Vec3Arrays& vec3Arrays(unsigned n);
PerElementArrays& perElementArrays(unsigned n);
MatrixArrays& matrixArrays(unsigned n);

}  // namespace zynbench
