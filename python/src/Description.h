// What the loaded modules register, as plain Python objects: lists and dicts of strings and
// numbers.
#pragma once

#include <pybind11/pybind11.h>

#include "zyn/Task.h"

namespace zynpy {

// [{"name": plugin, "device": Device::Type value, "implementations": [name, ...]}, ...]
pybind11::list describePlugins();
// [{"name", "kind": "scalar" | "array", "format", "access": "read" | "read-write",
//   "default": a scalar's default text or an array's default path}, ...] in declaration order.
pybind11::list describeParameters(const zyn::Task& task);

}  // namespace zynpy
