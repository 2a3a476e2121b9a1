// The eight implementations of the plugin as the tests expect them, in table order: the
// parameters each kernel declares (creation order, kind, format, access flags, default), the
// order in which it releases them, the layout of its storage, and the host calls that one
// range call makes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace zyntest {

enum class ParameterKind { Scalar, Array };

struct DeclaredParameter {
  const char* name;
  ParameterKind kind;
  const char* format;  // the host's data type name
  std::uint8_t accessFlags;
  const char* defaultText;  // the scalar's text or the array's default path
};

// What the factor is: one Real, one Vec3, or an array of Reals or of matrices.
enum class FactorKind { Real, Vec3, RealArray, MatrixArray };

inline constexpr std::size_t kVec3Doubles = 4;     // x, y, z and the fourth double
inline constexpr std::size_t kMatrixDoubles = 12;  // three rows of four doubles

struct CataloguedKernel {
  const char* implementation;
  std::vector<DeclaredParameter> parameters;  // in creation order
  std::vector<std::string> releaseOrder;
  std::size_t stride;  // doubles per source and target element
  FactorKind factor;
  // For the offset kernels, the whole-array kernel that each equals at offsets 0; else null.
  const char* wholeArrayKernel;

  bool hasOffsets() const { return wholeArrayKernel != nullptr; }
  bool factorIsArray() const {
    return factor == FactorKind::RealArray || factor == FactorKind::MatrixArray;
  }
  // Doubles per factor element; 0 for a scalar factor.
  std::size_t factorStride() const;
  // The parameter names in creation order.
  std::vector<std::string> creationOrder() const;
  // The host calls of one range call, as CallRecorder records them, sorted. An empty range
  // fetches the scalars' values only, except in the offset kernels, which form their (empty)
  // windows from every parameter's storage; any other range fetches every parameter's storage
  // once, and the offset kernels each array's range too.
  std::vector<std::string> emptyRangeFetches() const;
  std::vector<std::string> rangeFetches() const;
};

// Every implementation of the plugin, in the order of its table.
const std::vector<CataloguedKernel>& kernelCatalogue();
// The implementation names in table order.
std::vector<std::string> implementationNames();
// The entry of implementation; throws std::invalid_argument if there is none.
const CataloguedKernel& catalogued(const std::string& implementation);
// The kernels without offsets, and the offset kernels, in table order.
std::vector<const CataloguedKernel*> wholeArrayKernels();
std::vector<const CataloguedKernel*> offsetKernels();

}  // namespace zyntest
