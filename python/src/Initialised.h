// The C++ object of a Python instance of a bound class. An instance made by __new__ alone,
// without __init__, holds no object, and the pointer pybind11 gives for it is not one: every
// object of such a class is registered while it lives, and a pointer to none of them is
// refused with TypeError before it is used.
#pragma once

#include <pybind11/pybind11.h>

#include <string>
#include <type_traits>
#include <unordered_set>

namespace zynpy {

// Registers its owner from construction to destruction; a member of each class whose objects
// Python code reaches. Changed and read with the GIL held.
template <class Object>
class Alive {
 public:
  explicit Alive(const Object* owner) : m_owner(owner) { objects().insert(owner); }
  ~Alive() { objects().erase(m_owner); }
  Alive(const Alive&) = delete;
  Alive& operator=(const Alive&) = delete;

  static bool contains(const Object* object) { return objects().count(object) != 0; }

 private:
  // Defined beside each class, never destroyed.
  static std::unordered_set<const Object*>& objects();
  const Object* m_owner;
};

// object, unless it is none alive: then TypeError, saying that type was made without __init__
// and how to make one ("Kernel(implementation, ...)").
template <class Object>
Object& initialised(Object* object, const char* type, const char* how) {
  if (!Alive<std::remove_const_t<Object>>::contains(object)) {
    throw pybind11::type_error(std::string(type) + " was made without __init__; make one with " +
                               how);
  }
  return *object;
}

}  // namespace zynpy
