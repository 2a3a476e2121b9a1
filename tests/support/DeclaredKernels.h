// What each implementation of the plugin declares, as the tests expect it: its kernel's
// parameters in creation order, with kind, format, access flags and default, and the order in
// which the kernel releases them.
#pragma once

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

struct DeclaredKernel {
  const char* implementation;
  std::vector<DeclaredParameter> parameters;  // in creation order
  std::vector<std::string> releaseOrder;

  // The parameter names in creation order.
  std::vector<std::string> creationOrder() const;
};

// Every implementation of the plugin.
const std::vector<DeclaredKernel>& declaredKernels();

}  // namespace zyntest
