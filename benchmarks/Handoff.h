// What a split costs before any work: runInParts over parts that do nothing, with 2, 4, 8 and
// all threads ("handoff/parts:<p>"). The host's minimum part is chosen from it: a part must
// hold enough work to pay for its share of this.
#pragma once

#include "Sweep.h"

namespace zynbench {

void registerHandoff(const Sweep& sweep);

}  // namespace zynbench
