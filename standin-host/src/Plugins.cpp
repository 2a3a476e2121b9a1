/*
 * Keeps the process-wide list of task plugins and, in each plugin, the list of its
 * implementations. Constructors add an object to its list and destructors take it out; the lists
 * hold plain pointers and own nothing. The registry's mutex covers the plugin list alone, not the
 * lists of implementations.
 */
#include <algorithm>
#include <mutex>

#include "HookState.h"
#include "zyn/TaskPlugin.h"
#include "zynhost/PluginRegistry.h"

namespace zynhost {
namespace {

// Behind a function so that registration from any module's static initialisation finds it
// built, whatever the order in which libraries start.
struct Registry {
  std::mutex mutex;
  std::vector<zyn::TaskPlugin*> plugins;
};

Registry& registry() {
  static Registry instance;
  return instance;
}

}  // namespace

// Returns a copy, so the caller can walk it without the lock; a pointer in it is good only while
// its plugin lives.
std::vector<zyn::TaskPlugin*> registeredPlugins() {
  std::lock_guard lock(registry().mutex);
  return registry().plugins;
}

// If two plugins share a name, the one registered first is found.
zyn::TaskPlugin* findPlugin(const zyn::ZynString& name) {
  std::lock_guard lock(registry().mutex);
  auto& plugins = registry().plugins;
  auto found = std::find_if(plugins.begin(), plugins.end(),
                            [&](zyn::TaskPlugin* p) { return p->getName() == name; });
  return found == plugins.end() ? nullptr : *found;
}

}  // namespace zynhost

namespace zyn {

TaskPlugin::TaskPlugin(const ZynString& name, Device::Type type)
    : m_name(name), m_deviceType(type) {
  // This call completes the registry before the plugin's own construction ends, so at exit a
  // static plugin is destroyed first and its destructor still finds the registry.
  auto& registry = zynhost::registry();
  std::lock_guard lock(registry.mutex);
  registry.plugins.push_back(this);
}

TaskPlugin::~TaskPlugin() {
  {
    // The inner block releases the mutex before the report, so an observer can call findPlugin
    // without deadlock and no longer finds this plugin.
    auto& registry = zynhost::registry();
    std::lock_guard lock(registry.mutex);
    std::erase(registry.plugins, this);
  }
  zynhost::notify([&](auto& observer) { observer.pluginRemoved(m_name); });
}

AbstractTaskPluginImplementation* TaskPlugin::findImplementation(const ZynString& name) const {
  auto found =
      std::find_if(m_implementations.begin(), m_implementations.end(),
                   [&](AbstractTaskPluginImplementation* i) { return i->getName() == name; });
  return found == m_implementations.end() ? nullptr : *found;
}

AbstractTaskPluginImplementation::AbstractTaskPluginImplementation(TaskPlugin* plugin,
                                                                   const ZynString& name)
    : m_plugin(plugin), m_name(name) {
  m_plugin->m_implementations.push_back(this);
}

AbstractTaskPluginImplementation::~AbstractTaskPluginImplementation() {
  // Reaches into the plugin, which must therefore outlive its implementations.
  std::erase(m_plugin->m_implementations, this);
  zynhost::notify([&](auto& observer) { observer.implementationRemoved(m_name); });
}

}  // namespace zyn
