// An implementation that creates kernels of class K. It keeps no record of what it creates.
#pragma once

#include "zyn/TaskPlugin.h"

namespace axpy {

// Destroys task without returning its storage; shared by every implementation.
void disposeWithoutFreeing(zyn::Task* task);

template <class K>
class TaskPluginImplementation : public zyn::AbstractTaskPluginImplementation {
 public:
  using AbstractTaskPluginImplementation::AbstractTaskPluginImplementation;

  // A new kernel; if its constructor throws, its storage is returned and the exception passes.
  zyn::Task* createTask(zyn::Component* parent) override { return new K(parent); }
  void disposeTask(zyn::Task* task) override { disposeWithoutFreeing(task); }
  ~TaskPluginImplementation() override = default;
};

}  // namespace axpy
