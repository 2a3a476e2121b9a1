#include "zyn/Component.h"

#include <ostream>
#include <string>

namespace zyn {

Component::Component(const Name& name) : m_name(name) {}
Component::~Component() = default;
void Component::snapshot() {}
void Component::printSubtree(std::ostream& out, unsigned depth) const {
  out << std::string(2 * depth, ' ');
  save(out);
  out << '\n';
}
void* Component::getResourceImpl(const char*) { return nullptr; }

}  // namespace zyn
