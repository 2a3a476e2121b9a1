#include "Implementations.h"

#include <set>

#include "Wording.h"
#include "zynhost/PluginRegistry.h"

namespace zynrun {
namespace {

std::string nameList(const std::vector<zyn::AbstractTaskPluginImplementation*>& found) {
  std::string text;
  for (const zyn::AbstractTaskPluginImplementation* implementation : found) {
    text += (text.empty() ? "" : ", ") + qualifiedName(*implementation);
  }
  return text;
}

}  // namespace

std::vector<zyn::AbstractTaskPluginImplementation*> allImplementations() {
  std::vector<zyn::AbstractTaskPluginImplementation*> all;
  for (const zyn::TaskPlugin* plugin : zynhost::registeredPlugins()) {
    all.insert(all.end(), plugin->getImplementations().begin(), plugin->getImplementations().end());
  }
  return all;
}

std::string qualifiedName(const zyn::AbstractTaskPluginImplementation& implementation) {
  return implementation.getPlugin()->getName() + "/" + implementation.getName();
}

zyn::AbstractTaskPluginImplementation& findImplementation(const std::string& name,
                                                          const Location& at) {
  const bool qualified = name.find('/') != std::string::npos;
  std::vector<zyn::AbstractTaskPluginImplementation*> found;
  for (zyn::AbstractTaskPluginImplementation* implementation : allImplementations()) {
    if ((qualified ? qualifiedName(*implementation) : implementation->getName()) == name) {
      found.push_back(implementation);
    }
  }
  if (found.empty()) {
    throw at.error("unknown implementation " + inQuotes(name) +
                   " (zyn-run list shows the implementations)");
  }
  if (found.size() > 1) {
    std::set<std::string> distinct;
    for (const zyn::AbstractTaskPluginImplementation* implementation : found) {
      distinct.insert(qualifiedName(*implementation));
    }
    if (distinct.size() < found.size()) {
      throw at.error("implementation " + inQuotes(name) + " is registered " +
                     std::to_string(found.size()) +
                     " times, by modules that register the same "
                     "plugin; load only one of them");
    }
    throw at.error("implementation " + inQuotes(name) + " is ambiguous (" + nameList(found) +
                   "); name it as PLUGIN/NAME");
  }
  return *found.front();
}

}  // namespace zynrun
