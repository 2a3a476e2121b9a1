// What every AXPY kernel is built from: the kernel name, the range callback bound to the
// kernel's own computeRange, and one typed slot per parameter, into which the constructor
// creates the parameter before it adds it to the kernel.
//
// A kernel declares its slots as members, so C++ releases them in the reverse of their
// declaration order, both in the destructor and when a constructor fails part-way, and always
// before the CpuKernel base is destroyed. A slot's element type gives both the format that its
// parameter is created with and the type of the pointer that computeRange fetches from it.
//
// What computeRange fetches: a whole-array kernel fetches its scalar factor's value pointer, if
// it has one, and returns on an empty range before it fetches any array pointer; an offset
// kernel fetches every pointer, count and offset on every call, and an empty range gives it
// empty windows. Then each kernel runs an optimised loop where no write of the call can reach
// a later read of it (Overlap.h), and otherwise its plain loop, which reads all that an element
// needs, the factor included, before it writes that element, in ascending order.
#pragma once

#include <boost/bind/bind.hpp>
#include <boost/function.hpp>
#include <cstddef>
#include <cstdint>

#include "Range.h"
#include "zyn/CountedRef.h"
#include "zyn/CpuKernel.h"
#include "zyn/Formats.h"
#include "zyn/Parameter.h"

namespace axpy {

inline zyn::Name kernelName() { return zyn::Name("AXPY"); }

// The range callback: kernel->computeRange(range), holding the kernel's plain pointer.
template <class Kernel>
zyn::RangeCallback rangeCallback(Kernel* kernel, void (Kernel::*computeRange)(Range)) {
  return zyn::RangeCallback(
      boost::function<void(Range)>(boost::bind(computeRange, kernel, boost::placeholders::_1)));
}

// The slot of a scalar parameter whose value is one Element.
template <class Element>
class ScalarSlot : public zyn::CountedRef<zyn::ScalarParameter> {
 public:
  using CountedRef::operator=;

  // The current value (getValue).
  const Element* value() const { return static_cast<const Element*>(get()->getValue()); }
};

// The slot of an array parameter of Elements.
template <class Element>
class ArraySlot : public zyn::CountedRef<zyn::ArrayParameter> {
 public:
  using CountedRef::operator=;

  // Element 0 of the current storage (getData).
  Element* data() const { return static_cast<Element*>(get()->getData()); }
  // The element count of the current storage (the size of getRange).
  unsigned count() const { return get()->getRange().size(); }
};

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
template <class Element>
void createParameter(zyn::Task& kernel, ScalarSlot<Element>& slot, const char* name,
                     std::uint8_t accessFlags) {
  {
    detail::ParameterStorage storage(sizeof(zyn::ScalarParameter));
    const zyn::ZynString text("");
    const zyn::Name parameterName(name);
    slot = storage.construct<zyn::ScalarParameter>(parameterName, zyn::formatFor<Element>(),
                                                   accessFlags, text);
  }
  kernel.addParameter(slot.get());
}

// Creates the array parameter name into slot, with the default path given or else the empty
// one, then adds it to kernel. Its arguments are built in the order name, path, format and end
// once the slot holds it.
template <class Element>
void createParameter(zyn::Task& kernel, ArraySlot<Element>& slot, const char* name,
                     std::uint8_t accessFlags, const char* path = nullptr) {
  {
    detail::ParameterStorage storage(sizeof(zyn::ArrayParameter));
    const zyn::Name parameterName(name);
    const zyn::Path defaultPath = path == nullptr ? zyn::Path() : zyn::Path(path);
    slot = storage.construct<zyn::ArrayParameter>(parameterName, zyn::formatFor<Element>(),
                                                  accessFlags, defaultPath);
  }
  kernel.addParameter(slot.get());
}

}  // namespace axpy
