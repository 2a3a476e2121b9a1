// The observer in force, for the host's own sources.
#pragma once

#include "zynhost/Hooks.h"

namespace zynhost {

// The installed observer, or null.
Observer* observer();

}  // namespace zynhost
