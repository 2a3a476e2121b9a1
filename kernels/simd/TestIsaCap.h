// The cap on the instruction set in the test build of the loops library, and only there: the
// environment variable ZYN_TEST_ISA_CAP, one of avx512, avx2, sse2 and plain; unset, no cap.
#pragma once

#include "simd/Variant.h"

namespace axpy::simd {

// The cap that ZYN_TEST_ISA_CAP names; any other value ends the process with a message.
InstructionSet testIsaCap();

}  // namespace axpy::simd
