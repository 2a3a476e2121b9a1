/*
 * Holds a task's parameters in the order they were added, finds them by name and prints them. The
 * remaining operations do nothing by default.
 */
#include "zyn/Task.h"

#include <algorithm>
#include <ostream>
#include <string_view>

#include "HookState.h"
#include "zyn/Parameter.h"

namespace zyn {

Task::Task(const Name& name) : Component(name) {}
Task::~Task() = default;

void Task::addParameter(Parameter* parameter) {
  // Comes before the append, so an injected failure leaves the list unchanged.
  zynhost::checkInjectedFailure(zynhost::Operation::AddParameter);
  m_parameters.push_back(parameter);
  // Called last, so the callback finds the parameter already in the list.
  parameterAddedCallback(parameter);
}

// Compares text, not pointers; of two parameters with one name the first added is found. name must
// not be null.
Parameter* Task::findParameter(const char* name) const {
  auto found = std::find_if(m_parameters.begin(), m_parameters.end(), [name](Parameter* p) {
    return std::string_view(p->getName().c_str()) == name;
  });
  return found == m_parameters.end() ? nullptr : *found;
}

void Task::save(std::ostream& out) const {
  out << getName().c_str() << '(';
  for (std::size_t i = 0; i < m_parameters.size(); ++i) {
    out << (i == 0 ? "" : ", ") << m_parameters[i]->getName().c_str();
  }
  out << ')';
}

void Task::setContext(void*) {}
void Task::rebind() {}
void Task::wait() {}
void Task::preDispatch() {}
void Task::parameterAddedCallback(Parameter*) {}
void Task::parameterRemovedCallback(Parameter*) {}
void Task::subtaskAddedCallback(Task*) {}
void Task::run() {}
double Task::getComputeTime() const { return 0.0; }

}  // namespace zyn
