// A unit of work with an ordered list of parameters. The task does not own its parameters:
// whoever adds one keeps it alive for as long as the task.
#pragma once

#include <vector>

#include "zyn/Component.h"
#include "zyn/Export.h"
#include "zyn/Parameter.h"

namespace zyn {

class ZYN_CORE_API Task : public Component {
 public:
  // Appends parameter to the task's parameters and tells the task through
  // parameterAddedCallback.
  void addParameter(Parameter* parameter);
  // The parameters in the order they were added.
  const std::vector<Parameter*>& getParameters() const { return m_parameters; }
  // The parameter of that name, or null.
  Parameter* findParameter(const char* name) const;

  void save(std::ostream& out) const override;
  void setContext(void* context) override;
  void rebind() override;

  // Waits until work the task started has finished; the stand-in runs synchronously.
  virtual void wait();
  // Called before the task's work is dispatched.
  virtual void preDispatch();
  virtual void parameterAddedCallback(Parameter* parameter);
  virtual void parameterRemovedCallback(Parameter* parameter);
  virtual void subtaskAddedCallback(Task* subtask);
  // Runs the task's own work; kernels are run through their range interface instead.
  virtual void run();
  // Seconds spent in this task's last timed run. A CPU kernel times every domain of at least two
  // minimum parts' indices, split or not, and every range or smaller domain of a minimum part's
  // indices or more. Shorter ones, whose work two clock reads would outweigh, are timed only on
  // a thread's first short call and every 16th after it, counted over all kernels that run on
  // that thread. It reads 0 until one of this task's runs has been timed: a kernel whose runs
  // all had fewer indices than a minimum part reads 0 when none of them fell on a sampled call,
  // however long they took, as when another kernel's short calls on the same thread took the
  // samples. An empty domain makes no call and leaves the figure as it was.
  virtual double getComputeTime() const;

 protected:
  explicit Task(const Name& name);
  ~Task() override;

 private:
  std::vector<Parameter*> m_parameters;
};

}  // namespace zyn
