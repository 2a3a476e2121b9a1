/*
 * Binds the parameters of a task that are still unbound, using each array's default path as the
 * key into a map of host buffers. It binds them one by one, so an exception leaves those before it
 * bound.
 */
#include "zynhost/Binding.h"

#include <stdexcept>

namespace zynhost {
namespace {

std::string quoted(const char* text) { return std::string("\"") + text + "\""; }

}  // namespace

void bindThroughDefaultPaths(zyn::Task& task, const StorageByName& storage) {
  for (zyn::Parameter* parameter : task.getParameters()) {
    if (parameter->isValid()) {
      continue;
    }
    const std::string name = quoted(parameter->getName().c_str());
    // An unbound scalar gets an empty path here, so it fails just like an array without one.
    auto* array = dynamic_cast<zyn::ArrayParameter*>(parameter);
    const std::string path = array != nullptr ? array->getPath().getText() : std::string();
    if (path.empty()) {
      throw std::runtime_error("parameter " + name + " is not bound and has no default path");
    }
    if (path.front() != '@') {
      throw std::runtime_error("parameter " + name + " has default path " + quoted(path.c_str()) +
                               ", which names no host storage");
    }
    // The key is the path without its marker: "@x" looks up "x".
    auto found = storage.find(path.substr(1));
    if (found == storage.end()) {
      throw std::runtime_error("parameter " + name + " is not bound and its default path " +
                               quoted(path.c_str()) + " names no buffer");
    }
    // Checked here because the bind below passes only an address and a count.
    if (found->second.format != parameter->getFormat()) {
      throw std::runtime_error("parameter " + name + " needs a different format than buffer " +
                               quoted(found->first.c_str()));
    }
    parameter->_bind(found->second.data, found->second.count);
  }
}

}  // namespace zynhost
