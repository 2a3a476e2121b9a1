/*
 * Performs each update through Eigen maps laid directly over the caller's arrays, so nothing is
 * copied in or out. The aligned maps promise Eigen 64-byte alignment, so arrays that start 16
 * bytes past a boundary must not be passed here.
 */
#include "EigenLoops.h"

#include <Eigen/Core>

namespace zynbench {
namespace {

using Vec3Rows = Eigen::Map<Eigen::Matrix<double, 4, Eigen::Dynamic>, Eigen::Aligned64>;
using ConstVec3Rows = Eigen::Map<const Eigen::Matrix<double, 4, Eigen::Dynamic>, Eigen::Aligned64>;
using RowMajor3x3 = Eigen::Matrix<double, 3, 3, Eigen::RowMajor>;
using ConstMatrixMap = Eigen::Map<const RowMajor3x3, Eigen::Unaligned, Eigen::OuterStride<4>>;

Eigen::Index size(std::size_t n) { return static_cast<Eigen::Index>(n); }

}  // namespace

void eigenReals(const double* s, double a, double* t, std::size_t n) {
  Eigen::Map<Eigen::VectorXd, Eigen::Aligned64>(t, size(n)) +=
      a * Eigen::Map<const Eigen::VectorXd, Eigen::Aligned64>(s, size(n));
}

// For element 0 this updates t[0] to t[2] and leaves t[3] as it was.
void eigenVec3s(const double* s, double a, double* t, std::size_t n) {
  Vec3Rows(t, 4, size(n)).topRows<3>() += a * ConstVec3Rows(s, 4, size(n)).topRows<3>();
}

void eigenVec3sDot(const double* s, const double* factor, double* t, std::size_t n) {
  const Eigen::Map<const Eigen::Vector3d> f(factor);
  Vec3Rows target(t, 4, size(n));
  const ConstVec3Rows source(s, 4, size(n));
  for (Eigen::Index i = 0; i < size(n); ++i) {
    // The dot product is one number, added to all three rows: factors 0.001, 0.002, 0.003 and a
    // column 1, 2, 3 add 0.014 to each.
    target.col(i).head<3>().array() += f.dot(source.col(i).head<3>());
  }
}

void eigenVec3sPerElement(const double* f, const double* s, double* t, std::size_t n) {
  const Eigen::Map<const Eigen::RowVectorXd, Eigen::Aligned64> factors(f, size(n));
  Vec3Rows(t, 4, size(n)).topRows<3>().array() +=
      ConstVec3Rows(s, 4, size(n)).topRows<3>().array().rowwise() * factors.array();
}

void eigenVec3sMatrix(const double* m, const double* s, double* t, std::size_t n) {
  Vec3Rows target(t, 4, size(n));
  const ConstVec3Rows source(s, 4, size(n));
  for (Eigen::Index i = 0; i < size(n); ++i) {
    // Matrix i starts 12 doubles after the one before, with its rows at offsets 0, 4 and 8. A
    // first row of 1, 0.5, 0.25 and a column 1, 2, 3 add 2.75 to the first target row.
    target.col(i).head<3>() += ConstMatrixMap(m + 12 * i) * source.col(i).head<3>();
  }
}

const char* eigenInstructionSets() { return Eigen::SimdInstructionSetsInUse(); }

}  // namespace zynbench
