// What every AXPY kernel is built from: the kernel name, the range callback bound to the
// kernel's own computeRange, and the creation of one parameter into its counted slot.
//
// A kernel declares its slots as CountedRef members, so C++ releases them in the reverse of
// their declaration order, both in the destructor and when a constructor fails part-way, and
// always before the CpuKernel base is destroyed.
#pragma once

#include <boost/bind/bind.hpp>
#include <boost/function.hpp>
#include <cstdint>
#include <memory>

#include "zyn/CountedRef.h"
#include "zyn/CpuKernel.h"
#include "zyn/Formats.h"
#include "zyn/Parameter.h"

namespace axpy {

using zyn::IndexRangeT;
using Range = IndexRangeT<unsigned int>;
using FormatGetter = const zynData::AbstractFormat* (*)();

inline zyn::Name kernelName() { return zyn::Name("AXPY"); }

// The range callback: kernel->computeRange(range), holding the kernel's plain pointer.
template <class Kernel>
zyn::RangeCallback rangeCallback(Kernel* kernel, void (Kernel::*computeRange)(Range)) {
  return zyn::RangeCallback(
      boost::function<void(Range)>(boost::bind(computeRange, kernel, boost::placeholders::_1)));
}

namespace detail {

// Returns the storage of a parameter whose constructor did not complete.
struct ParameterStorageDeleter {
  void operator()(void* storage) const { zyn::Referenced::operator delete(storage); }
};

// Allocates P, builds its arguments in the order default (text or path), name, format,
// constructs it and stores it in slot; the argument temporaries end after the slot holds it.
template <class P, class MakeDefault>
void createInto(zyn::CountedRef<P>& slot, const char* name, FormatGetter format,
                std::uint8_t accessFlags, MakeDefault makeDefault) {
  std::unique_ptr<void, ParameterStorageDeleter> storage(zyn::Referenced::operator new(sizeof(P)));
  const auto defaultValue = makeDefault();
  const zyn::Name parameterName(name);
  const zynData::AbstractFormat* parameterFormat = format();
  P* parameter = ::new (storage.get()) P(parameterName, parameterFormat, accessFlags, defaultValue);
  storage.release();
  slot = parameter;
}

}  // namespace detail

// Creates the scalar parameter name (empty text) into slot, then adds it to kernel.
inline void addScalar(zyn::Task& kernel, zyn::CountedRef<zyn::ScalarParameter>& slot,
                      const char* name, FormatGetter format, std::uint8_t accessFlags) {
  detail::createInto(slot, name, format, accessFlags, [] { return zyn::ZynString(""); });
  kernel.addParameter(slot.get());
}

// Creates the array parameter name with the empty default path into slot, then adds it to
// kernel.
inline void addArray(zyn::Task& kernel, zyn::CountedRef<zyn::ArrayParameter>& slot,
                     const char* name, FormatGetter format, std::uint8_t accessFlags) {
  detail::createInto(slot, name, format, accessFlags, [] { return zyn::Path(); });
  kernel.addParameter(slot.get());
}

// Creates the array parameter name with default path into slot, then adds it to kernel.
inline void addArray(zyn::Task& kernel, zyn::CountedRef<zyn::ArrayParameter>& slot,
                     const char* name, FormatGetter format, std::uint8_t accessFlags,
                     const char* path) {
  detail::createInto(slot, name, format, accessFlags, [path] { return zyn::Path(path); });
  kernel.addParameter(slot.get());
}

}  // namespace axpy
