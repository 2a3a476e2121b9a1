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
  // Seconds spent in the task's last timed run, 0 before any. A CPU kernel times every domain it
  // splits over threads and every range of a minimum part's indices or more; shorter ranges, whose
  // work two clock reads would outweigh, on a thread's first such call and every 16th after it
  // (counted over all kernels), so the figure is at most 15 short calls old on that thread.
  virtual double getComputeTime() const;

 protected:
  explicit Task(const Name& name);
  ~Task() override;

 private:
  std::vector<Parameter*> m_parameters;
};

}  // namespace zyn
