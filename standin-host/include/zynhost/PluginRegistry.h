// The task plugins that loaded modules have registered, for the host side to query.
#pragma once

#include <vector>

#include "zyn/Export.h"
#include "zyn/TaskPlugin.h"

namespace zynhost {

// The registered plugins in registration order.
ZYN_CORE_API std::vector<zyn::TaskPlugin*> registeredPlugins();
// The plugin of that name, or null.
ZYN_CORE_API zyn::TaskPlugin* findPlugin(const zyn::ZynString& name);

}  // namespace zynhost
