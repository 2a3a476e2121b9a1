// zyn-run list: every registered plugin with its device type and its implementations, each
// with its kernel's name and parameters, as aligned tables or as one JSON object.
#pragma once

#include <iosfwd>

namespace zynrun {

void listPlugins(std::ostream& out, bool json);

}  // namespace zynrun
