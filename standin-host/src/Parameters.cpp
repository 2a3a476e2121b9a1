#include <cstring>
#include <stdexcept>

#include "BindingGeneration.h"
#include "HookState.h"
#include "zyn/Parameter.h"

namespace zyn {

Parameter::Parameter(const Name& name, const zynData::AbstractFormat* format,
                     std::uint8_t accessFlags)
    : m_name(name), m_format(format), m_accessFlags(accessFlags) {
  zynhost::checkInjectedFailure(zynhost::Operation::ConstructParameter);
  zynhost::bindingsChanged();
}

Parameter::~Parameter() {
  zynhost::notify([&](auto& observer) { observer.parameterDeleted(*this); });
  zynhost::bindingsChanged();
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

void ScalarParameter::setValue(const void* value, std::size_t size) {
  if (size > kMaxValueSize) {
    throw std::invalid_argument("scalar value of " + std::to_string(size) + " bytes is too large");
  }
  std::memcpy(m_ownValue, value, size);
  if (m_value != m_ownValue) {
    m_value = m_ownValue;
    zynhost::bindingsChanged();
  }
}

void ScalarParameter::_bind(void* address, unsigned count) {
  if (address == nullptr || count != 1) {
    throw std::invalid_argument(std::string("scalar parameter \"") + getName().c_str() +
                                "\" binds to exactly one value");
  }
  if (m_value != address) {
    m_value = address;
    zynhost::bindingsChanged();
  }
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
  if (data == nullptr && count != 0) {
    throw std::invalid_argument(std::string("array parameter \"") + getName().c_str() +
                                "\" bound to no storage");
  }
  if (!m_bound || m_data != data || m_count != count) {
    m_data = data;
    m_count = count;
    m_bound = true;
    zynhost::bindingsChanged();
  }
}

}  // namespace zyn
