#include "Location.h"

#include <utility>

namespace zynrun {

Location::Location(std::string file, std::string key)
    : m_file(std::move(file)), m_key(std::move(key)) {}

Location Location::member(std::string_view name) const {
  return Location(m_file, m_key.empty() ? std::string(name) : m_key + "." + std::string(name));
}

Location Location::element(std::size_t index) const {
  return Location(m_file, m_key + "[" + std::to_string(index) + "]");
}

std::string Location::text() const { return m_key.empty() ? m_file : m_file + ": " + m_key; }

UserError Location::error(std::string_view what) const { return errorAt(text(), what); }

}  // namespace zynrun
