#include "Kernel.h"

#include <limits>
#include <vector>

#include "ArrayBinding.h"
#include "Description.h"
#include "Element.h"
#include "ElementLayout.h"
#include "Plugins.h"
#include "ScalarBinding.h"
#include "zynhost/DomainPlan.h"
#include "zynhost/DomainThreads.h"
#include "zynhost/OffsetConvention.h"
#include "zynhost/PluginRegistry.h"

namespace zynpy {

namespace py = pybind11;

namespace {

std::string rangeText(Range range) {
  return "[" + std::to_string(range.begin()) + ", " + std::to_string(range.end()) + ")";
}

unsigned indexFrom(const py::handle& value, const char* what) {
  if (!PyIndex_Check(value.ptr())) {
    throw py::type_error(std::string(what) + " takes integers, not a " + typeNameOf(value));
  }
  const auto index = py::reinterpret_steal<py::int_>(PyNumber_Index(value.ptr()));
  if (index < py::int_(0) || index > py::int_(std::numeric_limits<unsigned>::max())) {
    throw py::value_error(std::string(what) + " takes indices from 0 to 4294967295, not " +
                          textOf(index));
  }
  return index.cast<unsigned>();
}

// The host's grain: it chooses the parts' size.
constexpr unsigned kHostChoosesParts = 0;

// threads as the host takes it; throws ValueError for a negative count or one beyond the
// host's limit.
unsigned threadsFrom(long long threads) {
  if (threads < 0 || threads > zynhost::kMaxRequestedThreads) {
    throw py::value_error("threads is a count of threads from 0 (all cores) to " +
                          std::to_string(zynhost::kMaxRequestedThreads) + ", not " +
                          std::to_string(threads));
  }
  return static_cast<unsigned>(threads);
}

// Counts runs in progress; made and destroyed with the GIL held.
class RunCount {
 public:
  explicit RunCount(int& runs) : m_runs(runs) { ++m_runs; }
  ~RunCount() { --m_runs; }
  RunCount(const RunCount&) = delete;
  RunCount& operator=(const RunCount&) = delete;

 private:
  int& m_runs;
};

}  // namespace

Range rangeFrom(const py::handle& pair, const char* what) {
  if (!py::isinstance<py::sequence>(pair) || py::isinstance<py::str>(pair) || py::len(pair) != 2) {
    throw py::type_error(std::string(what) + " is a pair (begin, end), not " +
                         py::repr(pair).cast<std::string>());
  }
  const auto sequence = py::reinterpret_borrow<py::sequence>(pair);
  return {indexFrom(sequence[0], what), indexFrom(sequence[1], what)};
}

Kernel::Kernel(const std::string& implementation) : Kernel(findImplementation(implementation)) {}

Kernel::Kernel(zyn::AbstractTaskPluginImplementation& implementation)
    : m_implementation(zynhost::qualifiedName(implementation)),
      m_hosted(implementation),
      m_hasOffsets(zynhost::hasOffsetParameters(m_hosted.get())) {}

void Kernel::bind(const py::kwargs& bindings) {
  if (m_runs != 0) {
    throw std::runtime_error("cannot bind " + m_implementation +
                             " while it runs on another thread");
  }
  // Check every value first: binding a checked value cannot fail.
  std::vector<CheckedValue> checked;
  for (const auto& [key, value] : bindings) {
    checked.push_back(check(textOf(key), value));
  }
  for (const CheckedValue& value : checked) {
    if (value.bytes.empty()) {
      value.parameter->_bind(value.address, value.count);
    } else {
      dynamic_cast<zyn::ScalarParameter&>(*value.parameter)
          .setValue(value.bytes.data(), value.bytes.size());
    }
    m_kept[value.parameter->getName().c_str()] = py::reinterpret_borrow<py::object>(value.object);
  }
}

Kernel::CheckedValue Kernel::check(const std::string& name, const py::handle& value) const {
  zyn::Parameter* parameter = m_hosted.get().findParameter(name.c_str());
  if (parameter == nullptr) {
    std::string names;
    for (const zyn::Parameter* known : m_hosted.get().getParameters()) {
      names += (names.empty() ? "" : ", ") + std::string(known->getName().c_str());
    }
    throw py::type_error(m_implementation + " has no parameter \"" + name + "\" (it has " + names +
                         ")");
  }
  if (dynamic_cast<zyn::ArrayParameter*>(parameter) != nullptr) {
    const Storage storage = arrayStorage(*parameter, value);
    return {parameter, value, storage.data, storage.count, {}};
  }
  if (py::isinstance<Element>(value)) {
    return {parameter, value, value.cast<const Element&>().addressFor(*parameter), 1, {}};
  }
  return {parameter, value, nullptr, 1, scalarBytes(*parameter, value)};
}

void Kernel::checkBound() const {
  for (const zyn::Parameter* parameter : m_hosted.get().getParameters()) {
    if (!parameter->isValid()) {
      throw py::type_error(m_implementation + ": " + parameterText(*parameter) + " is not bound");
    }
  }
}

void Kernel::checkInsideArrays(Range range) const {
  if (m_hasOffsets) {
    return;
  }
  if (range.begin() > range.end()) {
    throw py::value_error("range " + rangeText(range) + " has its begin past its end");
  }
  if (const zyn::ArrayParameter* array =
          zynhost::firstArrayShorterThan(m_hosted.get(), range.end())) {
    throw py::value_error("range " + rangeText(range) + " reaches past array \"" +
                          array->getName().c_str() + "\" (" +
                          std::to_string(array->getRange().size()) + " elements)");
  }
}

Range Kernel::defaultDomain() const {
  const auto* target =
      dynamic_cast<const zyn::ArrayParameter*>(m_hosted.get().findParameter("target"));
  if (target == nullptr) {
    throw py::value_error(m_implementation +
                          " has no array \"target\" to take the domain from; pass a domain");
  }
  return {0, target->getRange().size()};
}

void Kernel::runRanges(const py::iterable& ranges) {
  checkBound();
  std::vector<Range> checked;
  for (const py::handle pair : ranges) {
    checked.push_back(rangeFrom(pair, "a range"));
    checkInsideArrays(checked.back());
  }
  zyn::CpuKernel& kernel = m_hosted.get();
  const RunCount running(m_runs);
  const py::gil_scoped_release release;
  for (Range range : checked) {
    kernel.runRange(range);
  }
}

Range Kernel::domainToRun(const std::optional<py::object>& domain) const {
  const Range whole = domain ? rangeFrom(*domain, "domain") : defaultDomain();
  checkInsideArrays(whole);
  return whole;
}

void Kernel::run(const std::optional<py::object>& domain, long long threads) {
  const unsigned threadCount = threadsFrom(threads);
  checkBound();
  const Range whole = domainToRun(domain);
  zyn::CpuKernel& kernel = m_hosted.get();
  const RunCount running(m_runs);
  const py::gil_scoped_release release;
  kernel.runDomain(whole, threadCount, kHostChoosesParts);
}

py::dict Kernel::plan(const std::optional<py::object>& domain, long long threads) const {
  const unsigned threadCount = threadsFrom(threads);
  checkBound();
  const Range whole = domainToRun(domain);
  const zynhost::DomainPlan plan =
      zynhost::planDomain(m_hosted.get(), whole, threadCount, kHostChoosesParts);
  py::dict result;
  result["domain"] = py::make_tuple(whole.begin(), whole.end());
  result["parts"] = plan.parts;
  result["threads"] = plan.threads;
  result["not_split_because"] =
      plan.parts == 1 ? py::object(py::str(zynhost::describe(plan.unsplit))) : py::none();
  return result;
}

py::list Kernel::parameters() const { return describeParameters(m_hosted.get()); }

py::dict Kernel::bound() const {
  py::dict objects;
  for (const auto& [name, object] : m_kept) {
    objects[py::str(name)] = object;
  }
  return objects;
}

std::string Kernel::repr() const {
  std::string names;
  for (const zyn::Parameter* parameter : m_hosted.get().getParameters()) {
    names += (names.empty() ? "" : ", ") + std::string(parameter->getName().c_str()) +
             (parameter->isValid() ? "" : " (unbound)");
  }
  return "<zynaxpy.Kernel " + m_implementation + ": " + names + ">";
}

}  // namespace zynpy
