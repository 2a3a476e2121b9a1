// What a short range costs through the host: REALn__REAL_REALn's runRange over 16 reals
// ("range_call/runRange") beside the work of its range callback done directly
// ("range_call/callback"): the bound factor and arrays fetched through the same parameter calls
// and the same loop run over them (the widest variant, or the kernel's plain loop where the
// processor has none), without the host's checks and clock around it.
#pragma once

#include "Sweep.h"

namespace zynbench {

// The element count of both cases.
inline constexpr unsigned kRangeCallElements = 16;

void registerRangeCall(const Sweep& sweep);

}  // namespace zynbench
