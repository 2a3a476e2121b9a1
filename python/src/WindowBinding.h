// The host's window rule on the extension, for zynaxpy.dask: _window_of(begin, end, offset,
// count) -> (begin, end) and _window_wraps(begin, end, offset) -> bool, as
// zynhost/OffsetConvention.h defines them.
#pragma once

#include <pybind11/pybind11.h>

namespace zynpy {

void defineWindowRule(pybind11::module_& m);

}  // namespace zynpy
