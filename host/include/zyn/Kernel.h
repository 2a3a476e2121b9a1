// A task that computes over an index domain.
#pragma once

#include <atomic>
#include <cstddef>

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
  // How many of the first parameters configure() has found bound. A bound parameter stays
  // bound (binding again only changes its storage), so configure() looks only past these.
  std::atomic<std::size_t> m_boundPrefix{0};
};

}  // namespace zyn
