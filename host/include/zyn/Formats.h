// The formats that kernels give their parameters, found by storage type in the host's data
// types. Nothing is cached: each call asks the host again.
#pragma once

#include <cstring>
#include <typeinfo>

#include "zyn/Matrix3x3.h"
#include "zyn/Vec3.h"
#include "zyn/zynData/AbstractType.h"

namespace zyn {

// The first format in use in type's table whose storage type name equals T's run-time type
// name, or null.
template <class T>
const zynData::AbstractFormat* lookupFormat(const zynData::AbstractType& type) {
  const char* wanted = typeid(T).name();
  const std::size_t wantedLength = std::strlen(wanted);
  for (std::size_t i = 0; i < type.getEntryCount(); ++i) {
    const zynData::FormatEntry& entry = type.getEntry(i);
    if (entry.state != zynData::AbstractType::kInUse) {
      continue;
    }
    const ZynString& stored = entry.format->getStorageTypeName();
    if (stored.size() == wantedLength && std::memcmp(stored.data(), wanted, wantedLength) == 0) {
      return entry.format;
    }
  }
  return nullptr;
}

// Formats of "Real" (double), "Vec3" (Vec3T<double>), "UInt" (unsigned int) and "Matrix3x3"
// (Matrix3x3T<double>); null when the host's type has no such format.
const zynData::AbstractFormat* realFormat();
const zynData::AbstractFormat* vec3Format();
const zynData::AbstractFormat* uintFormat();
const zynData::AbstractFormat* matrix3x3Format();

// The getter above whose storage type is T: formatFor<double>() calls realFormat().
template <class T>
const zynData::AbstractFormat* formatFor() = delete;
template <>
inline const zynData::AbstractFormat* formatFor<double>() {
  return realFormat();
}
template <>
inline const zynData::AbstractFormat* formatFor<Vec3T<double>>() {
  return vec3Format();
}
template <>
inline const zynData::AbstractFormat* formatFor<unsigned int>() {
  return uintFormat();
}
template <>
inline const zynData::AbstractFormat* formatFor<Matrix3x3T<double>>() {
  return matrix3x3Format();
}

}  // namespace zyn
