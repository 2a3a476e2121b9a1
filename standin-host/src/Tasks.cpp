#include <algorithm>
#include <cstdint>
#include <ostream>
#include <stdexcept>

#include "CheapClock.h"
#include "DomainSplit.h"
#include "zyn/CpuKernel.h"
#include "zynhost/DomainThreads.h"
#include "zynhost/Hooks.h"

namespace zyn {
namespace {

// A call on one range is timed where the two clock reads (some 26 ns here) are small beside its
// work, at a minimum part's worth of indices or more; shorter ones on the first such call of
// each thread and every kSampledCalls-th after it, so that their figure stays recent.
constexpr unsigned kSampledCalls = 16;
// Initial-exec: an offset from the thread pointer. The general model's __tls_get_addr costs some
// 14 ns a call here; the four bytes fit the static space glibc keeps for modules that a process
// loads later (zynaxpy under Python).
__attribute__((tls_model("initial-exec"))) thread_local unsigned t_callsSinceTimed = 0;

bool timesOneRange(unsigned indices) {
  if (indices >= zynhost::kMinimumPart) {
    return true;
  }
  const bool timed = t_callsSinceTimed == 0;
  t_callsSinceTimed = (t_callsSinceTimed + 1) % kSampledCalls;
  return timed;
}

// Runs one range through run, recording its seconds where timesOneRange samples it.
template <class Run, class Record>
void runOneRange(IndexRangeT<unsigned int> range, const Run& run, const Record& record) {
  if (!timesOneRange(range.size())) {
    run(range);
    return;
  }
  const std::uint64_t start = zynhost::clockTicks();
  run(range);
  record(zynhost::secondsSince(start));
}

}  // namespace

Object::~Object() = default;
void Object::configure() {}
void Object::save(std::ostream&) const {}
void Object::snapshot() {}
void Object::printSubtree(std::ostream&, unsigned) const {}
void Object::setContext(void*) {}
void Object::rebind() {}
void* Object::getResourceImpl(const char*) { return nullptr; }

Component::Component(const Name& name) : m_name(name) {}
Component::~Component() = default;
void Component::snapshot() {}
void Component::printSubtree(std::ostream& out, unsigned depth) const {
  out << std::string(2 * depth, ' ');
  save(out);
  out << '\n';
}
void* Component::getResourceImpl(const char*) { return nullptr; }

Task::Task(const Name& name) : Component(name) {}
Task::~Task() = default;

void Task::addParameter(Parameter* parameter) {
  zynhost::checkInjectedFailure(zynhost::Operation::AddParameter);
  m_parameters.push_back(parameter);
  parameterAddedCallback(parameter);
}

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

CpuKernel::CpuKernel(const Name& name, RangeCallback rangeCallback)
    : Kernel(name), m_rangeCallback(std::move(rangeCallback)) {}
CpuKernel::~CpuKernel() = default;

void CpuKernel::runRange(IndexRangeT<unsigned int> range) {
  configure();
  runOneRange(range, m_rangeCallback, [this](double seconds) { setComputeTime(seconds); });
}

void CpuKernel::runDomain(IndexRangeT<unsigned int> domain, unsigned threads, unsigned grainSize) {
  configure();
  zynhost::checkThreads(threads);
  if (zynhost::belowTwoParts(domain.size(), grainSize)) {
    // Small domains, the most frequent, run here before any look at the bindings.
    if (domain.size() != 0) {
      runOneRange(domain, m_rangeCallback, [this](double seconds) { setComputeTime(seconds); });
    }
    return;
  }
  // The domain holds at least two parts' worth of elements here.
  const zynhost::SplitDecision split = zynhost::decideSplit(*this, domain, threads, grainSize);
  const std::uint64_t start = zynhost::clockTicks();
  auto runPart = [this](IndexRangeT<unsigned int> part) { m_rangeCallback(part); };
  if (split.plan.parts < 2 ||
      !zynhost::runInParts(domain, split.plan.parts, split.layout, zynhost::PartWork(runPart))) {
    m_rangeCallback(domain);
  }
  setComputeTime(zynhost::secondsSince(start));
}

}  // namespace zyn
