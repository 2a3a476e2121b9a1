/*
 * Gives a kernel its benchmark input: an allocated buffer for each array parameter and a constant
 * for each scalar. The constructor walks the parameters twice, first to total the memory so that
 * checkMemoryFits runs before the first buffer is allocated, then to allocate, fill and bind.
 * m_storage frees the buffers when the object is destroyed, and m_traffic adds up bytes per
 * element along the way.
 */
#include "SyntheticData.h"

#include <cstdint>
#include <cstring>
#include <new>

#include "ElementType.h"
#include "SystemMemory.h"
#include "Wording.h"
#include "zyn/Parameter.h"
#include "zynhost/ParameterAccess.h"

namespace zynrun {
namespace {

// Doubles that stay small over many repeats and need no rounding: 1, 1.125, ..., 1.875.
void fillDoubles(std::byte* data, std::size_t bytes) {
  for (std::size_t i = 0; i < bytes / sizeof(double); ++i) {
    // A Vec3 takes four doubles, padding included, so element 0 holds 1 to 1.375, element 1 holds
    // 1.5 to 1.875 and element 2 starts again at 1.
    const double value = 1.0 + static_cast<double>(i % 8) * 0.125;
    std::memcpy(data + i * sizeof(double), &value, sizeof value);
  }
}

// A factor of 0.5 in every double the element has; 0 for UInt, so offsets are 0.
void setScalar(zyn::ScalarParameter& scalar, ElementType type) {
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

SyntheticData::SyntheticData(zyn::CpuKernel& kernel, unsigned n, std::size_t alignment,
                             const Location& at) {
  // aligned_alloc returns a 64-byte boundary, so a shift of 16 leaves data aligned to 16 and no
  // more.
  const std::size_t shift = alignment == kCacheLineAlignment ? 0 : alignment;
  std::size_t arrays = 0;
  std::uint64_t total = 0;
  for (zyn::Parameter* parameter : kernel.getParameters()) {
    const auto type = elementTypeOf(parameter->getFormat());
    if (type && dynamic_cast<zyn::ScalarParameter*>(parameter) == nullptr) {
      ++arrays;
      total += std::uint64_t{n} * elementSize(*type) + shift;
    }
  }
  checkMemoryFits(at.text(), arrays, total);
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
    const std::size_t bytes = std::size_t{n} * elementSize(*type);
    // aligned_alloc wants a multiple of the alignment: three Vec3 with a shift of 16 need 112
    // bytes and get 128.
    const std::size_t allocated =
        (shift + bytes + kCacheLineAlignment - 1) / kCacheLineAlignment * kCacheLineAlignment;
    auto* storage = static_cast<std::byte*>(std::aligned_alloc(kCacheLineAlignment, allocated));
    if (storage == nullptr) {
      throw std::bad_alloc();
    }
    // Keeps the unshifted pointer, since free must be given the address that aligned_alloc
    // returned.
    m_storage.emplace_back(storage);
    std::byte* data = storage + shift;
    std::memset(data, 0, bytes);
    if (*type != ElementType::UInt) {
      fillDoubles(data, bytes);
    }
    parameter->_bind(data, n);
    (zynhost::isWritten(*parameter) ? m_traffic.writtenBytes : m_traffic.readOnlyBytes) +=
        elementSize(*type);
  }
  kernel.configure();
}

}  // namespace zynrun
