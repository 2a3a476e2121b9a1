// written[j] := written[j] + read[j] for j < length, in the widest vectors the processor has,
// chosen once at run time.
#pragma once

#include <cstddef>

namespace zynlimit {

using AddLoop = void (*)(double* written, const double* read, std::size_t length);

struct ChosenLoop {
  AddLoop add;
  const char* name;
};

// The loop for this processor: AVX-512F, AVX2 or SSE2.
const ChosenLoop& chosenLoop();

}  // namespace zynlimit
