/*
 * Gives each kernel parameter a value or a buffer, then configures the kernel once all are bound.
 * The buffers live in this object, so it must outlive the kernel's runs. Traffic is tallied in the
 * same pass.
 */
#include "SyntheticData.h"

#include <cstring>

#include "Wording.h"
#include "zyn/Parameter.h"

namespace zynrun {
namespace {

// Doubles that stay small over many repeats and need no rounding: 1, 1.125, ..., 1.875.
void fillDoubles(Buffer& buffer) {
  const std::size_t count = buffer.byteSize() / sizeof(double);
  for (std::size_t i = 0; i < count; ++i) {
    // Index 11 gives 1 + 3 * 0.125 = 1.375. An element of several doubles takes consecutive
    // values.
    const double value = 1.0 + static_cast<double>(i % 8) * 0.125;
    std::memcpy(buffer.data() + i * sizeof(double), &value, sizeof value);
  }
}

// A factor of 0.5 in every double the element has; 0 for UInt, so offsets are 0.
void setScalar(zyn::ScalarParameter& scalar, ElementType type) {
  // Zeroed first, so UInt needs no further step; a 32-byte element gets four halves.
  alignas(32) std::byte value[zyn::ScalarParameter::kMaxValueSize] = {};
  if (type != ElementType::UInt) {
    const double half = 0.5;
    for (std::size_t i = 0; i < elementSize(type) / sizeof(double); ++i) {
      std::memcpy(value + i * sizeof(double), &half, sizeof half);
    }
  }
  scalar.setValue(value, elementSize(type));
}

}  // namespace

SyntheticData::SyntheticData(zyn::CpuKernel& kernel, unsigned n, const Location& at) {
  for (zyn::Parameter* parameter : kernel.getParameters()) {
    const auto type = elementTypeOf(parameter->getFormat());
    if (!type) {
      throw at.error("parameter " + inQuotes(parameter->getName().c_str()) +
                     " has a format that zyn-run does not know");
    }
    if (auto* scalar = dynamic_cast<zyn::ScalarParameter*>(parameter)) {
      setScalar(*scalar, *type);
      continue;
    }
    Buffer buffer(*type, n);
    if (*type != ElementType::UInt) {
      fillDoubles(buffer);
    }
    parameter->_bind(buffer.data(), n);
    // A flag besides kRead puts the array under writtenBytes alone, which bytesPerElement()
    // doubles: 8 bytes read-only and 8 written make 8 + 2 * 8 = 24.
    const bool written = (parameter->getAccessFlags() & ~zyn::kRead) != 0;
    (written ? m_traffic.writtenBytes : m_traffic.readOnlyBytes) += elementSize(*type);
    // The kernel already holds the data address, so moving a Buffer must not relocate its
    // elements.
    m_buffers.add(parameter->getName().c_str(), std::move(buffer));
  }
  kernel.configure();
}

}  // namespace zynrun
