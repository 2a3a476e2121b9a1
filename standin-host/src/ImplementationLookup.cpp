/*
 * Finds task implementations by name across the registered plugins and explains a lookup that did
 * not give exactly one. lookUpImplementation gathers the matches, then uses their qualified names
 * to tell a plugin registered repeatedly from different plugins that share an implementation name.
 * whyNotFound turns that outcome into a message.
 */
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
  // A slash selects the form compared: "A/Ref" is matched against plugin and implementation name
  // together, "Ref" against the implementation name alone, in whichever plugin it occurs.
  const bool qualified = name.find('/') != std::string_view::npos;
  std::vector<zyn::AbstractTaskPluginImplementation*> found;
  for (zyn::AbstractTaskPluginImplementation* implementation : allImplementations()) {
    if ((qualified ? qualifiedName(*implementation) : implementation->getName()) == name) {
      found.push_back(implementation);
    }
  }
  return found;
}

namespace {

// The qualified names of implementations, each once, in the order first met: fewer names than
// implementations when some plugin is registered more than once.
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

}  // namespace

std::string ImplementationLookup::whyNotFound(std::string_view quotedName) const {
  const std::string name(quotedName);
  switch (outcome) {
    case Outcome::Found:
      return {};
    case Outcome::Unknown:
      return "unknown implementation " + name;
    case Outcome::RegisteredTwice:
      return "implementation " + name + " is registered " + std::to_string(matches) +
             " times, by modules that register the same plugin";
    case Outcome::Ambiguous:
      // Leaves the switch for the code below, which lists the candidates; the other outcomes have
      // returned by then.
      break;
  }
  std::string list;
  for (const std::string& candidate : candidates) {
    list.append(list.empty() ? "" : ", ").append(candidate);
  }
  return "implementation " + name + " is ambiguous (" + list + ")";
}

ImplementationLookup lookUpImplementation(std::string_view name) {
  using Outcome = ImplementationLookup::Outcome;
  const std::vector<zyn::AbstractTaskPluginImplementation*> found = findImplementations(name);
  if (found.empty()) {
    return {Outcome::Unknown, nullptr, 0, {}};
  }
  if (found.size() == 1) {
    return {Outcome::Found, found.front(), 1, {}};
  }
  std::vector<std::string> names = distinctQualifiedNames(found);
  // Fewer names than matches means that a qualified name repeats. Two matches both called "A/Ref"
  // give one name and RegisteredTwice, which a longer name could not resolve; "A/Ref" and "B/Ref"
  // give two names and Ambiguous, and the caller can choose between them.
  if (names.size() < found.size()) {
    return {Outcome::RegisteredTwice, nullptr, found.size(), {}};
  }
  return {Outcome::Ambiguous, nullptr, found.size(), std::move(names)};
}

}  // namespace zynhost
