// What a report needs beside the timings, added to the benchmark output's context: the
// processor, its vector extensions, the peers each implementation is compared with, the
// vectors of the limit loops, and the peers' builds.
#pragma once

namespace zynbench {

void addReportContext();

}  // namespace zynbench
