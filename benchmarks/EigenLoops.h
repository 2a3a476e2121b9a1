// The kernels' operations written with Eigen 3.4 over the same storage, mapped in place: the
// Vec3 arrays as 4 x n column-major matrices whose fourth row is never touched, a matrix
// element as a row-major 3 x 3 map with an outer stride of 4. Built in a file of their own, for
// the vector instructions of the building machine, as Eigen users build it.
#pragma once

#include <cstddef>

namespace zynbench {

// t := t + a s over n reals, as mapped vectors.
void eigenReals(const double* s, double a, double* t, std::size_t n);
// top three rows of T := top three rows of T + a S.
void eigenVec3s(const double* s, double a, double* t, std::size_t n);
// column i of T's top three rows += (F . column i of S's top three rows).
void eigenVec3sDot(const double* s, const double* factor, double* t, std::size_t n);
// top three rows of T += top three rows of S, column i scaled by f[i].
void eigenVec3sPerElement(const double* f, const double* s, double* t, std::size_t n);
// column i of T's top three rows += Matrix3d i x Vector3d column i of S.
void eigenVec3sMatrix(const double* m, const double* s, double* t, std::size_t n);
// The instruction sets Eigen vectorises with in this build.
const char* eigenInstructionSets();

}  // namespace zynbench
