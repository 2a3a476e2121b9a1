// Task plugins and their implementations. Building either registers it with the host;
// destroying it removes it, so that nothing in the host points into an unloaded module.
#pragma once

#include <vector>

#include "zyn/Component.h"
#include "zyn/Device.h"
#include "zyn/Export.h"
#include "zyn/Task.h"
#include "zyn/ZynString.h"

namespace zyn {

class AbstractTaskPluginImplementation;

class ZYN_CORE_API TaskPlugin {
 public:
  TaskPlugin(const ZynString& name, Device::Type type);
  ~TaskPlugin();
  TaskPlugin(const TaskPlugin&) = delete;
  TaskPlugin& operator=(const TaskPlugin&) = delete;

  const ZynString& getName() const { return m_name; }
  Device::Type getDeviceType() const { return m_deviceType; }
  // The implementations in registration order.
  const std::vector<AbstractTaskPluginImplementation*>& getImplementations() const {
    return m_implementations;
  }
  // The implementation of that name, or null.
  AbstractTaskPluginImplementation* findImplementation(const ZynString& name) const;

 private:
  friend class AbstractTaskPluginImplementation;

  ZynString m_name;
  Device::Type m_deviceType;
  std::vector<AbstractTaskPluginImplementation*> m_implementations;
};

// Creates tasks of one kind. createTask's argument is the component the task will belong to
// (null for none); plugins may ignore it.
class ZYN_CORE_API AbstractTaskPluginImplementation {
 public:
  AbstractTaskPluginImplementation(TaskPlugin* plugin, const ZynString& name);
  AbstractTaskPluginImplementation(const AbstractTaskPluginImplementation&) = delete;
  AbstractTaskPluginImplementation& operator=(const AbstractTaskPluginImplementation&) = delete;

  // Returns a new task, with a count of 0.
  virtual Task* createTask(Component* parent) = 0;
  // Destroys task without returning its storage; the caller frees it with
  // Referenced::operator delete.
  virtual void disposeTask(Task* task) = 0;
  virtual ~AbstractTaskPluginImplementation();

  const ZynString& getName() const { return m_name; }
  TaskPlugin* getPlugin() const { return m_plugin; }

 private:
  TaskPlugin* m_plugin;
  ZynString m_name;
};

}  // namespace zyn
