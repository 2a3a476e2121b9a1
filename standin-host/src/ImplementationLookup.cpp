#include <algorithm>
#include <utility>

#include "zynhost/PluginRegistry.h"

namespace zynhost {

std::vector<zyn::AbstractTaskPluginImplementation*> allImplementations() {
  std::vector<zyn::AbstractTaskPluginImplementation*> all;
  for (const zyn::TaskPlugin* plugin : registeredPlugins()) {
    all.insert(all.end(), plugin->getImplementations().begin(), plugin->getImplementations().end());
  }
  return all;
}

std::string qualifiedName(const zyn::AbstractTaskPluginImplementation& implementation) {
  return implementation.getPlugin()->getName() + "/" + implementation.getName();
}

std::vector<zyn::AbstractTaskPluginImplementation*> findImplementations(std::string_view name) {
  const bool qualified = name.find('/') != std::string_view::npos;
  std::vector<zyn::AbstractTaskPluginImplementation*> found;
  for (zyn::AbstractTaskPluginImplementation* implementation : allImplementations()) {
    if ((qualified ? qualifiedName(*implementation) : implementation->getName()) == name) {
      found.push_back(implementation);
    }
  }
  return found;
}

std::vector<std::string> distinctQualifiedNames(
    const std::vector<zyn::AbstractTaskPluginImplementation*>& implementations) {
  std::vector<std::string> names;
  for (const zyn::AbstractTaskPluginImplementation* implementation : implementations) {
    std::string name = qualifiedName(*implementation);
    if (std::find(names.begin(), names.end(), name) == names.end()) {
      names.push_back(std::move(name));
    }
  }
  return names;
}

}  // namespace zynhost
