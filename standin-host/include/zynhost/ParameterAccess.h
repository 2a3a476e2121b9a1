// What a host reads from a parameter's access flags.
#pragma once

#include "zyn/Parameter.h"

namespace zynhost {

// True if a kernel may write the parameter's storage: its flags grant more than reading. Read
// and write (kReadWrite) is the one such access kernels declare; any other bit beyond kRead
// counts as writing too, so that storage is never taken for read-only by mistake.
inline bool isWritten(const zyn::Parameter& parameter) {
  return (parameter.getAccessFlags() & ~zyn::kRead) != 0;
}

}  // namespace zynhost
