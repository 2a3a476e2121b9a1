/*
 * Passes element offsets to a kernel, setting factorOffset only for layouts whose factor is an
 * array.
 */
#include "OffsetLayouts.h"

namespace zyntest {

void setOffsets(Kernel& kernel, const OffsetLayout& layout, unsigned source, unsigned target,
                unsigned factor) {
  kernel.setScalar("sourceOffset", source);
  kernel.setScalar("targetOffset", target);
  if (layout.factorArray) {
    kernel.setScalar("factorOffset", factor);
  }
}

}  // namespace zyntest
