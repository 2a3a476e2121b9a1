/*
 * Implements the parameters through which a kernel reaches its data: a scalar points at one value,
 * an array at storage and a count. _bind keeps the caller's pointer without copying, so that
 * storage must outlive its use, whereas setValue copies. The getters report to the observer before
 * they answer.
 */
#include <cstring>
#include <stdexcept>

#include "HookState.h"
#include "zyn/Parameter.h"

namespace zyn {

Parameter::Parameter(const Name& name, const zynData::AbstractFormat* format,
                     std::uint8_t accessFlags)
    : m_name(name), m_format(format), m_accessFlags(accessFlags) {
  // A throw from this body means that ~Parameter does not run, so no parameterDeleted is reported
  // for the failed object.
  zynhost::checkInjectedFailure(zynhost::Operation::ConstructParameter);
}

Parameter::~Parameter() {
  // The derived part is already destroyed here, so an observer may use no more than what Parameter
  // itself holds.
  zynhost::notify([&](auto& observer) { observer.parameterDeleted(*this); });
}

void Parameter::update() {}
void Parameter::commit() {}

ScalarParameter::ScalarParameter(const Name& name, const zynData::AbstractFormat* format,
                                 std::uint8_t accessFlags, const ZynString& text)
    : Parameter(name, format, accessFlags), m_text(text) {}

ScalarParameter::~ScalarParameter() = default;

void* ScalarParameter::getValue() const {
  zynhost::notify([&](auto& observer) { observer.gotValue(*this); });
  return m_value;
}

// Replaces an earlier binding by pointing m_value at the parameter's own copy. The size is checked
// first because memcpy would otherwise write past m_ownValue.
void ScalarParameter::setValue(const void* value, std::size_t size) {
  if (size > kMaxValueSize) {
    throw std::invalid_argument("scalar value of " + std::to_string(size) + " bytes is too large");
  }
  std::memcpy(m_ownValue, value, size);
  m_value = m_ownValue;
}

void ScalarParameter::_bind(void* address, unsigned count) {
  if (address == nullptr || count != 1) {
    throw std::invalid_argument(std::string("scalar parameter \"") + getName().c_str() +
                                "\" binds to exactly one value");
  }
  // Later writes to the caller's variable show in the next getValue, with no new binding.
  m_value = address;
}

ArrayParameter::ArrayParameter(const Name& name, const zynData::AbstractFormat* format,
                               std::uint8_t accessFlags, const Path& path)
    : Parameter(name, format, accessFlags), m_path(path) {}

ArrayParameter::~ArrayParameter() = default;

void* ArrayParameter::getData() const {
  zynhost::notify([&](auto& observer) { observer.gotData(*this); });
  return m_data;
}

IndexRangeT<unsigned> ArrayParameter::getRange() const {
  zynhost::notify([&](auto& observer) { observer.gotRange(*this); });
  return {0, m_count};
}

void ArrayParameter::_bind(void* data, unsigned count) {
  // Null with a count of 0 is accepted: it binds an empty array.
  if (data == nullptr && count != 0) {
    throw std::invalid_argument(std::string("array parameter \"") + getName().c_str() +
                                "\" bound to no storage");
  }
  m_data = data;
  m_count = count;
  // Kept apart from m_data, which may be null after a valid binding.
  m_bound = true;
}

}  // namespace zyn
