/*
 * Makes sure that a kernel's parameters are bound before it runs. configure remembers in
 * m_boundPrefix how many leading parameters have passed, so a repeated call costs one comparison,
 * and parameters added later are checked from there on.
 */
#include "zyn/Kernel.h"

#include <stdexcept>
#include <string>

#include "zyn/Parameter.h"

namespace zyn {

Kernel::Kernel(const Name& name) : Task(name) {}
Kernel::~Kernel() = default;

void Kernel::configure() {
  const std::vector<Parameter*>& parameters = getParameters();
  std::size_t bound = m_boundPrefix.load(std::memory_order_relaxed);
  if (bound == parameters.size()) [[likely]] {
    return;
  }
  for (; bound < parameters.size(); ++bound) {
    const Parameter& parameter = *parameters[bound];
    if (!parameter.isValid()) {
      // Saved before the throw, so that the next call resumes at the failing parameter: with 0 and
      // 1 bound and 2 not, it stores 2.
      m_boundPrefix.store(bound, std::memory_order_relaxed);
      throw std::runtime_error(std::string("parameter \"") + parameter.getName().c_str() +
                               "\" of kernel \"" + getName().c_str() + "\" is not bound");
    }
  }
  m_boundPrefix.store(bound, std::memory_order_relaxed);
}

void Kernel::parameterAddedCallback(Parameter*) {}
void Kernel::parameterRemovedCallback(Parameter*) {}
double Kernel::getComputeTime() const { return m_computeTime.load(std::memory_order_relaxed); }

}  // namespace zyn
