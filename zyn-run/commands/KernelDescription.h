// What a kernel of an implementation looks like from outside: its name and its parameters in
// the order it added them, learnt by creating one kernel and releasing it.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "zyn/TaskPlugin.h"

namespace zynrun {

struct ParameterDescription {
  std::string name;
  bool isArray;
  std::optional<std::string> format;  // the format's type name; none without a format
  std::uint8_t access;
  std::string defaultText;  // a scalar's default text, an array's default path
};

struct KernelDescription {
  std::string kernel;
  std::vector<ParameterDescription> parameters;
};

KernelDescription describeKernel(zyn::AbstractTaskPluginImplementation& implementation);

}  // namespace zynrun
