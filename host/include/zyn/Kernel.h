// A task that computes over an index domain.
#pragma once

#include <atomic>

#include "zyn/Export.h"
#include "zyn/Task.h"

namespace zyn {

class ZYN_CORE_API Kernel : public Task {
 public:
  // Throws std::runtime_error naming the first parameter that is not bound.
  void configure() override;
  void parameterAddedCallback(Parameter* parameter) override;
  void parameterRemovedCallback(Parameter* parameter) override;
  double getComputeTime() const override;

 protected:
  explicit Kernel(const Name& name);
  ~Kernel() override;

  // Range calls on several threads may record their times at once.
  void setComputeTime(double seconds) { m_computeTime.store(seconds, std::memory_order_relaxed); }

 private:
  std::atomic<double> m_computeTime{0.0};
};

}  // namespace zyn
