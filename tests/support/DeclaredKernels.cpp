/*
 * Holds a fixed table of kernel descriptions for tests to compare real kernels with. A row pairs
 * an implementation name with its parameters and their release order, and creationOrder reduces
 * the parameters to bare names, the same form as releaseOrder. In these rows one order follows
 * from the other: scalars are released first, last created to first, then arrays, also last
 * created to first.
 */
#include "DeclaredKernels.h"

namespace zyntest {

std::vector<std::string> DeclaredKernel::creationOrder() const {
  std::vector<std::string> names;
  for (const DeclaredParameter& parameter : parameters) {
    names.emplace_back(parameter.name);
  }
  return names;
}

const std::vector<DeclaredKernel>& declaredKernels() {
  constexpr ParameterKind S = ParameterKind::Scalar;
  constexpr ParameterKind A = ParameterKind::Array;
  // Built on the first call and then shared, so the returned reference outlives the call. As an
  // example of the release rule, REAL3n_REALn_REAL3n_offset releases targetOffset, sourceOffset
  // and factorOffset, then target, source and factor. A parameter added to a row has to appear in
  // both of its lists.
  static const std::vector<DeclaredKernel> kernels = {
      {"REALn__REAL_REALn",
       {{"factor", S, "Real", 1, ""}, {"source", A, "Real", 1, ""}, {"target", A, "Real", 3, ""}},
       {"factor", "target", "source"}},
      {"REAL3n_REAL_REAL3n",
       {{"factor", S, "Real", 1, ""}, {"source", A, "Vec3", 1, ""}, {"target", A, "Vec3", 3, ""}},
       {"factor", "target", "source"}},
      {"REAL3n_REAL3_REAL3n",
       {{"factor", S, "Vec3", 1, ""}, {"source", A, "Vec3", 1, ""}, {"target", A, "Vec3", 3, ""}},
       {"factor", "target", "source"}},
      {"REAL3n_REAL_REAL3",
       {{"factor", A, "Real", 1, ""}, {"source", A, "Vec3", 1, ""}, {"target", A, "Vec3", 3, ""}},
       {"target", "source", "factor"}},
      {"REALn_REAL_REALn_offset",
       {{"factor", S, "Real", 1, ""},
        {"source", A, "Real", 1, ""},
        {"sourceOffset", S, "UInt", 1, ""},
        {"target", A, "Real", 3, ""},
        {"targetOffset", S, "UInt", 1, ""}},
       {"targetOffset", "sourceOffset", "factor", "target", "source"}},
      {"REAL3n_REAL_REAL3n_offset",
       {{"factor", S, "Real", 1, ""},
        {"source", A, "Vec3", 1, ""},
        {"sourceOffset", S, "UInt", 1, ""},
        {"target", A, "Vec3", 3, ""},
        {"targetOffset", S, "UInt", 1, ""}},
       {"targetOffset", "sourceOffset", "factor", "target", "source"}},
      {"REAL3n_REALn_REAL3n_offset",
       {{"factor", A, "Real", 1, ""},
        {"factorOffset", S, "UInt", 1, ""},
        {"source", A, "Vec3", 1, ""},
        {"sourceOffset", S, "UInt", 1, ""},
        {"target", A, "Vec3", 3, ""},
        {"targetOffset", S, "UInt", 1, ""}},
       {"targetOffset", "sourceOffset", "factorOffset", "target", "source", "factor"}},
      {"REAL3n_3x3n_REAL3n",
       {{"target", A, "Vec3", 3, "@target"},
        {"factor", A, "Matrix3x3", 1, "@factor"},
        {"source", A, "Vec3", 1, "@source"}},
       {"source", "factor", "target"}},
  };
  return kernels;
}

}  // namespace zyntest
