/*
 * Gives Object's operations bodies that do nothing; getResourceImpl answers null, and save and
 * printSubtree write nothing.
 */
#include "zyn/Object.h"

#include <ostream>

namespace zyn {

Object::~Object() = default;
void Object::configure() {}
void Object::save(std::ostream&) const {}
void Object::snapshot() {}
void Object::printSubtree(std::ostream&, unsigned) const {}
void Object::setContext(void*) {}
void Object::rebind() {}
void* Object::getResourceImpl(const char*) { return nullptr; }

}  // namespace zyn
