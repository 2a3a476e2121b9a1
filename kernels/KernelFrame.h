// What every AXPY kernel is built from: the kernel name, the range callback bound to the
// kernel's own computeRange, and the creation of one parameter into its counted slot.
//
// A kernel declares its slots as CountedRef members, so C++ releases them in the reverse of
// their declaration order, both in the destructor and when a constructor fails part-way, and
// always before the CpuKernel base is destroyed.
#pragma once

#include <boost/bind/bind.hpp>
#include <boost/function.hpp>
#include <cstddef>
#include <cstdint>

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

// Storage for one parameter, returned to the host unless a parameter was constructed in it.
class ParameterStorage {
 public:
  explicit ParameterStorage(std::size_t size) : m_storage(zyn::Referenced::operator new(size)) {}
  ~ParameterStorage() {
    if (m_storage != nullptr) {
      zyn::Referenced::operator delete(m_storage);
    }
  }
  ParameterStorage(const ParameterStorage&) = delete;
  ParameterStorage& operator=(const ParameterStorage&) = delete;

  template <class P, class... Arguments>
  P* construct(const Arguments&... arguments) {
    P* parameter = ::new (m_storage) P(arguments...);
    m_storage = nullptr;
    return parameter;
  }

 private:
  void* m_storage;
};

}  // namespace detail

// Creates the scalar parameter name (empty text) into slot, then adds it to kernel. Its
// arguments are built in the order text, name, format and end once the slot holds it.
inline void addScalar(zyn::Task& kernel, zyn::CountedRef<zyn::ScalarParameter>& slot,
                      const char* name, FormatGetter format, std::uint8_t accessFlags) {
  {
    detail::ParameterStorage storage(sizeof(zyn::ScalarParameter));
    const zyn::ZynString text("");
    const zyn::Name parameterName(name);
    slot = storage.construct<zyn::ScalarParameter>(parameterName, format(), accessFlags, text);
  }
  kernel.addParameter(slot.get());
}

// Creates the array parameter name into slot, with the default path given or else the empty
// one, then adds it to kernel. Its arguments are built in the order name, path, format and end
// once the slot holds it.
inline void addArray(zyn::Task& kernel, zyn::CountedRef<zyn::ArrayParameter>& slot,
                     const char* name, FormatGetter format, std::uint8_t accessFlags,
                     const char* path = nullptr) {
  {
    detail::ParameterStorage storage(sizeof(zyn::ArrayParameter));
    const zyn::Name parameterName(name);
    const zyn::Path defaultPath = path == nullptr ? zyn::Path() : zyn::Path(path);
    slot =
        storage.construct<zyn::ArrayParameter>(parameterName, format(), accessFlags, defaultPath);
  }
  kernel.addParameter(slot.get());
}

}  // namespace axpy
