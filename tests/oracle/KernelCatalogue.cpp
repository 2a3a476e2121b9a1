/*
 * Holds one constant table of the kernels' declared parameters, release orders and storage
 * layouts, and answers the tests' questions about it. The table is built on the first call of
 * kernelCatalogue(), and the lookups by name, the name list and the two kernel groups are scans of
 * it in table order. The expected host calls are not stored but derived from a row's parameter
 * list, so a changed parameter changes them too. Pointers and references handed out lead into the
 * table itself, which is const and lasts until the program ends.
 */
#include "KernelCatalogue.h"

#include <algorithm>
#include <stdexcept>

namespace zyntest {
namespace {

// Walks the parameters once and turns each into the calls expected for it. With emptyRange set, a
// kernel without offsets whose parameters are all arrays, such as REAL3n_REAL_REAL3, yields an
// empty list.
std::vector<std::string> fetchesOf(const CataloguedKernel& k, bool emptyRange) {
  std::vector<std::string> calls;
  for (const DeclaredParameter& p : k.parameters) {
    if (p.kind == ParameterKind::Scalar) {
      calls.push_back(std::string("getValue ") + p.name);
      continue;
    }
    if (emptyRange && !k.hasOffsets()) {
      continue;
    }
    calls.push_back(std::string("getData ") + p.name);
    if (k.hasOffsets()) {
      calls.push_back(std::string("getRange ") + p.name);
    }
  }
  // Sorting drops the creation order, so a comparison needs its other side sorted too. For
  // REALn__REAL_REALn and a range that is not empty the result is getData source, getData target,
  // getValue factor.
  std::sort(calls.begin(), calls.end());
  return calls;
}

// The loop must bind k by reference: the pointers kept are to the table's own rows, not to copies
// that end with each pass.
std::vector<const CataloguedKernel*> kernelsWhere(bool offsets) {
  std::vector<const CataloguedKernel*> chosen;
  for (const CataloguedKernel& k : kernelCatalogue()) {
    if (k.hasOffsets() == offsets) {
      chosen.push_back(&k);
    }
  }
  return chosen;
}

}  // namespace

std::size_t CataloguedKernel::factorStride() const {
  switch (factor) {
    case FactorKind::RealArray:
      return 1;
    case FactorKind::MatrixArray:
      return kMatrixDoubles;
    // A Vec3 factor gives 0 as well, since it is a single value with no next element to step to.
    case FactorKind::Real:
    case FactorKind::Vec3:
      break;
  }
  return 0;
}

std::vector<std::string> CataloguedKernel::creationOrder() const {
  std::vector<std::string> names;
  for (const DeclaredParameter& parameter : parameters) {
    names.emplace_back(parameter.name);
  }
  return names;
}

std::vector<std::string> CataloguedKernel::emptyRangeFetches() const {
  return fetchesOf(*this, true);
}

std::vector<std::string> CataloguedKernel::rangeFetches() const { return fetchesOf(*this, false); }

const std::vector<CataloguedKernel>& kernelCatalogue() {
  constexpr ParameterKind S = ParameterKind::Scalar;
  constexpr ParameterKind A = ParameterKind::Array;
  constexpr std::size_t kReal = 1;
  constexpr std::size_t kVec3 = kVec3Doubles;
  // Each row is filled by position, in the field order of CataloguedKernel. The last entry does
  // double duty: a name there also makes hasOffsets() true, which moves the row into
  // offsetKernels() and adds the getRange calls.
  static const std::vector<CataloguedKernel> kernels = {
      {"REALn__REAL_REALn",
       {{"factor", S, "Real", 1, ""}, {"source", A, "Real", 1, ""}, {"target", A, "Real", 3, ""}},
       {"factor", "target", "source"},
       kReal,
       FactorKind::Real,
       nullptr},
      {"REAL3n_REAL_REAL3n",
       {{"factor", S, "Real", 1, ""}, {"source", A, "Vec3", 1, ""}, {"target", A, "Vec3", 3, ""}},
       {"factor", "target", "source"},
       kVec3,
       FactorKind::Real,
       nullptr},
      {"REAL3n_REAL3_REAL3n",
       {{"factor", S, "Vec3", 1, ""}, {"source", A, "Vec3", 1, ""}, {"target", A, "Vec3", 3, ""}},
       {"factor", "target", "source"},
       kVec3,
       FactorKind::Vec3,
       nullptr},
      {"REAL3n_REAL_REAL3",
       {{"factor", A, "Real", 1, ""}, {"source", A, "Vec3", 1, ""}, {"target", A, "Vec3", 3, ""}},
       {"target", "source", "factor"},
       kVec3,
       FactorKind::RealArray,
       nullptr},
      {"REALn_REAL_REALn_offset",
       {{"factor", S, "Real", 1, ""},
        {"source", A, "Real", 1, ""},
        {"sourceOffset", S, "UInt", 1, ""},
        {"target", A, "Real", 3, ""},
        {"targetOffset", S, "UInt", 1, ""}},
       {"targetOffset", "sourceOffset", "factor", "target", "source"},
       kReal,
       FactorKind::Real,
       "REALn__REAL_REALn"},
      {"REAL3n_REAL_REAL3n_offset",
       {{"factor", S, "Real", 1, ""},
        {"source", A, "Vec3", 1, ""},
        {"sourceOffset", S, "UInt", 1, ""},
        {"target", A, "Vec3", 3, ""},
        {"targetOffset", S, "UInt", 1, ""}},
       {"targetOffset", "sourceOffset", "factor", "target", "source"},
       kVec3,
       FactorKind::Real,
       "REAL3n_REAL_REAL3n"},
      {"REAL3n_REALn_REAL3n_offset",
       {{"factor", A, "Real", 1, ""},
        {"factorOffset", S, "UInt", 1, ""},
        {"source", A, "Vec3", 1, ""},
        {"sourceOffset", S, "UInt", 1, ""},
        {"target", A, "Vec3", 3, ""},
        {"targetOffset", S, "UInt", 1, ""}},
       {"targetOffset", "sourceOffset", "factorOffset", "target", "source", "factor"},
       kVec3,
       FactorKind::RealArray,
       "REAL3n_REAL_REAL3"},
      {"REAL3n_3x3n_REAL3n",
       {{"target", A, "Vec3", 3, "@target"},
        {"factor", A, "Matrix3x3", 1, "@factor"},
        {"source", A, "Vec3", 1, "@source"}},
       {"source", "factor", "target"},
       kVec3,
       FactorKind::MatrixArray,
       nullptr},
  };
  return kernels;
}

std::vector<std::string> implementationNames() {
  std::vector<std::string> names;
  for (const CataloguedKernel& k : kernelCatalogue()) {
    names.emplace_back(k.implementation);
  }
  return names;
}

// Compares the text, not the pointers, and needs an exact match: REALn__REAL_REALn has two
// underscores after its first part.
const CataloguedKernel& catalogued(const std::string& implementation) {
  for (const CataloguedKernel& k : kernelCatalogue()) {
    if (implementation == k.implementation) {
      return k;
    }
  }
  throw std::invalid_argument("no catalogued kernel " + implementation);
}

std::vector<const CataloguedKernel*> wholeArrayKernels() { return kernelsWhere(false); }
// Each call builds a new vector, but with the same pointers in the same order, so an index into
// one result is good for the next.
std::vector<const CataloguedKernel*> offsetKernels() { return kernelsWhere(true); }

}  // namespace zyntest
