/*
 * Binds Python objects to the parameters of one hosted kernel and runs it over index ranges. A
 * bind turns each value into an address or copied bytes, then records it in the parameter's slot
 * with a reference and, for storage in an array, a snapshot. A run reads its arguments first,
 * since that may execute Python code, then compares the slots with their snapshots, then checks
 * the range, and only then computes. The slots and the count of runs are shared between Python
 * threads under the GIL; the count makes a bind fail while a run has the GIL released.
 */
#include "Kernel.h"

#include <limits>
#include <optional>
#include <vector>

#include "ArrayBinding.h"
#include "Description.h"
#include "Element.h"
#include "ElementLayout.h"
#include "Initialised.h"
#include "Plugins.h"
#include "ResizeGuard.h"
#include "ScalarBinding.h"
#include "Threads.h"
#include "zynhost/DomainPlan.h"
#include "zynhost/PluginRegistry.h"

namespace zynpy {

namespace py = pybind11;

namespace {

// Accepts whatever offers __index__, so NumPy integers pass and the float 2.0 is a TypeError.
unsigned indexFrom(const py::handle& value, const char* what) {
  if (!PyIndex_Check(value.ptr())) {
    throw py::type_error(std::string(what) + " takes integers, not a " + typeNameOf(value));
  }
  const auto index = py::reinterpret_steal<py::int_>(PyNumber_Index(value.ptr()));
  // Compared as Python integers, before the cast: -1 and 4294967296 are refused with their own
  // value in the message instead of failing in the conversion to unsigned.
  if (index < py::int_(0) || index > py::int_(std::numeric_limits<unsigned>::max())) {
    throw py::value_error(std::string(what) + " takes indices from 0 to 4294967295, not " +
                          textOf(index));
  }
  return index.cast<unsigned>();
}

// Below this many elements a run keeps the GIL: releasing and taking it back costs more than
// the work, and the host runs such a domain on the calling thread anyway.
constexpr unsigned kReleaseTheGilFrom = 512;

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

template <>
std::unordered_set<const Kernel*>& Alive<Kernel>::objects() {
  // Allocated once and left alive, so that a kernel destroyed late in the process can still erase
  // itself from the set.
  static auto* kernels = new std::unordered_set<const Kernel*>();
  return *kernels;
}

Range rangeFrom(const py::handle& pair, const char* what) {
  // A str is a sequence too, so "12" would pass as a pair of length 2 without its own test. Begin
  // and end are not compared with each other here; the ranges to run go through checkRange
  // afterwards.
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
      m_rules(m_hosted.get()) {
  // The slots point at parameters owned by the hosted kernel and keep its parameter order, which
  // error messages, bound() and repr() follow. A failed cast leaves scalar null, and that is how
  // the other methods recognise an array.
  for (zyn::Parameter* parameter : m_hosted.get().getParameters()) {
    auto* scalar = dynamic_cast<zyn::ScalarParameter*>(parameter);
    m_slots.push_back({parameter, parameter->getName().c_str(), scalar, layoutOf(*parameter),
                       py::object(), false, ArraySnapshot()});
  }
}

Kernel::Slot& Kernel::slotNamed(std::string_view name) {
  for (Slot& slot : m_slots) {
    if (name == slot.name) {
      return slot;
    }
  }
  std::string names;
  for (const Slot& slot : m_slots) {
    names += (names.empty() ? "" : ", ") + slot.name;
  }
  throw py::type_error(m_implementation + " has no parameter \"" + std::string(name) +
                       "\" (it has " + names + ")");
}

NamedValues namedValuesOf(const py::kwargs& bindings) {
  NamedValues values;
  for (const auto& [key, value] : bindings) {
    Py_ssize_t size = 0;
    // The view points into the UTF-8 text the key itself caches, so it lasts as long as the key. A
    // null means the string has no UTF-8 form, such as a lone surrogate, and Python's error is
    // already set.
    const char* text = PyUnicode_AsUTF8AndSize(key.ptr(), &size);
    if (text == nullptr) {
      throw py::error_already_set();
    }
    values.push_back({std::string_view(text, static_cast<std::size_t>(size)),
                      py::reinterpret_borrow<py::object>(value)});
  }
  return values;
}

void Kernel::bind(const py::kwargs& bindings) { bind(namedValuesOf(bindings)); }

void Kernel::bind(const NamedValues& values) {
  // A run that released the GIL is still using the bound addresses, so rebinding now would move
  // them under it.
  if (m_runs != 0) {
    throw std::runtime_error("cannot bind " + m_implementation +
                             " while it runs on another thread");
  }
  // Check every value first: binding a checked value cannot fail.
  boost::container::small_vector<CheckedValue, 8> checked;
  for (const NamedValue& value : values) {
    checked.push_back(check(value.name, value.value));
  }
  // A later value's conversion (__float__, __index__) may have changed an array checked before.
  for (const CheckedValue& value : checked) {
    // For instance, the __float__ of a factor may resize the target checked just before it; the
    // address stored for target would then be stale.
    if (const char* change = value.hasSnapshot ? value.snapshot.change() : nullptr) {
      throw py::value_error(m_implementation + ": " + parameterText(*value.slot->parameter) +
                            (value.slot->scalar == nullptr ? "" : " (its array)") + " " + change +
                            " while the call was read: nothing was bound");
    }
  }
  for (CheckedValue& value : checked) {
    // A size of 0 marks storage to bind in place, either an array or a single element of one;
    // otherwise the scalar takes a copy of the bytes.
    if (value.bytes.size == 0) {
      value.slot->parameter->_bind(value.address, value.count);
    } else {
      value.slot->scalar->setValue(value.bytes.bytes.data(), value.bytes.size);
    }
    // This drops the object bound before, so it comes after the parameter has taken its new
    // storage or value.
    value.slot->object = py::reinterpret_borrow<py::object>(value.object);
    value.slot->hasSnapshot = value.hasSnapshot;
    value.slot->snapshot = value.snapshot;
  }
}

// The parameters themselves are not reset and may keep old addresses. The empty object in each
// slot is what makes checkBound refuse a run until a new bind.
void Kernel::release() {
  for (Slot& slot : m_slots) {
    slot.object = py::object();
    slot.hasSnapshot = false;
  }
}

// Changes no slot, so bind can give up after any value. An array parameter yields its storage, a
// scalar given an Element yields one element's address, and any other scalar value yields copied
// bytes without a snapshot.
Kernel::CheckedValue Kernel::check(std::string_view name, const py::handle& value) {
  Slot& slot = slotNamed(name);
  if (slot.scalar == nullptr) {
    const Storage storage = arrayStorage(*slot.parameter, slot.layout, value);
    return {&slot, value, storage.data, storage.count, {}, true, storage.snapshot};
  }
  // Numbers first: asking pybind11 whether a value is an Element costs more than the bind.
  if (!PyFloat_Check(value.ptr()) && !PyLong_Check(value.ptr()) && py::isinstance<Element>(value)) {
    const Element& element =
        initialised(value.cast<const Element*>(), "Element", "at(array, index)");
    return {&slot, value, element.addressFor(*slot.parameter), 1, {}, true, element.snapshot()};
  }
  return {&slot, value, nullptr, 1, scalarBytes(*slot.parameter, slot.layout, value), false, {}};
}

void Kernel::checkBound() const {
  for (const Slot& slot : m_slots) {
    if (!slot.object) {
      throw py::type_error(m_implementation + ": " + parameterText(*slot.parameter) +
                           " is not bound");
    }
    // A copied scalar has no snapshot, as nothing done to the Python object later affects its
    // bytes.
    if (slot.hasSnapshot) {
      if (const char* change = slot.snapshot.change()) {
        throw py::value_error(
            m_implementation + ": " + std::string(slot.scalar == nullptr ? "" : "the array of ") +
            parameterText(*slot.parameter) + " " + change + " after it was bound: bind it again");
      }
    }
  }
}

void Kernel::checkRange(Range range) const {
  const zynhost::RangeCheck check = m_rules.check(range);
  if (check.fault != zynhost::RangeFault::None) {
    throw py::value_error(zynhost::refusalText(check, range));
  }
}

// An absent domain stays absent here instead of becoming the default at once: the default depends
// on the target's length, which may be trusted only after checkBound.
std::optional<Range> Kernel::domainFrom(const py::handle& domain) const {
  if (domain.is_none()) {
    return std::nullopt;
  }
  return rangeFrom(domain, "domain");
}

Range Kernel::checkedDomain(std::optional<Range> domain) const {
  if (!domain) {
    domain = m_rules.defaultDomain();
    if (!domain) {
      throw py::value_error(m_implementation +
                            " has no array \"target\" to take the domain from; pass a domain");
    }
  }
  // The default domain is checked as well, since the other arrays must also cover it.
  checkRange(*domain);
  return *domain;
}

void Kernel::runRanges(const py::handle& ranges) {
  // Every range is read (a generator runs Python code) before the arrays are checked.
  std::vector<Range> checked;
  for (const py::handle pair : py::iter(ranges)) {
    checked.push_back(rangeFrom(pair, "a range"));
  }
  checkBound();
  // All ranges are checked before the first one runs, so a refused third range leaves the arrays
  // untouched.
  for (Range range : checked) {
    checkRange(range);
  }
  zyn::CpuKernel& kernel = m_hosted.get();
  // Locals are destroyed in reverse order: the GIL is taken back first, then the guard lets go of
  // the arrays, and last the count drops. Moving the release above the other two would change them
  // without the GIL.
  const RunCount running(m_runs);
  ResizeGuard guard;
  holdArrays(guard);
  const py::gil_scoped_release release;
  for (Range range : checked) {
    kernel.runRange(range);
  }
}

void Kernel::run(const py::handle& domain, const py::handle& threads, const DomainRunner* runner) {
  // Threads and domain are converted before checkBound because either conversion may run Python
  // code that resizes a bound array.
  const unsigned threadCount = threadsFrom(threads);
  const std::optional<Range> requested = domainFrom(domain);
  checkBound();
  const ArraySnapshot* reads = runner != nullptr ? runner->reads : nullptr;
  if (const char* change = reads != nullptr ? reads->change() : nullptr) {
    throw py::value_error(m_implementation + ": the array read for \"target\" " + change +
                          " while the call was read: nothing was run");
  }
  runDomain(checkedDomain(requested), threadCount, runner);
}

void Kernel::runDomain(Range whole, unsigned threads, const DomainRunner* runner) {
  zyn::CpuKernel& kernel = m_hosted.get();
  const auto runWhole = [&] {
    if (runner != nullptr) {
      runner->run(runner->context, kernel, whole, threads);
    } else {
      kernel.runDomain(whole, threads, zynhost::kDefaultGrain);
    }
  };
  const RunCount running(m_runs);
  // A domain of 511 elements runs with the GIL held, so no other Python thread can resize an array
  // meanwhile and no guard is needed; 512 takes the path below.
  if (whole.size() < kReleaseTheGilFrom) {
    runWhole();
    return;
  }
  ResizeGuard guard;
  holdArrays(guard);
  // The runner's extra array is in no slot, so holdArrays does not cover it.
  if (runner != nullptr && runner->reads != nullptr) {
    guard.hold(runner->reads->array());
  }
  const py::gil_scoped_release release;
  runWhole();
}

void Kernel::holdArrays(ResizeGuard& guard) const {
  for (const Slot& slot : m_slots) {
    // This includes the array behind a scalar bound to an element, whose storage must stay in
    // place just as much.
    if (slot.hasSnapshot) {
      guard.hold(slot.snapshot.array());
    }
  }
}

// Reads and checks in the same order as run, so it raises the same errors for the same arguments,
// but asks the host for its plan instead of running.
py::dict Kernel::plan(const py::handle& domain, const py::handle& threads) const {
  const unsigned threadCount = threadsFrom(threads);
  const std::optional<Range> requested = domainFrom(domain);
  checkBound();
  const Range whole = checkedDomain(requested);
  const zynhost::DomainPlan plan =
      zynhost::planDomain(m_hosted.get(), whole, threadCount, zynhost::kDefaultGrain);
  py::dict result;
  result["domain"] = py::make_tuple(whole.begin(), whole.end());
  result["parts"] = plan.parts;
  result["threads"] = plan.threads;
  // The reason has a meaning only for a single part; with two or more the entry is None.
  result["not_split_because"] =
      plan.parts == 1 ? py::object(py::str(zynhost::describe(plan.unsplit))) : py::none();
  return result;
}

py::list Kernel::parameters() const { return describeParameters(m_hosted.get()); }

py::dict Kernel::bound() const {
  py::dict objects;
  for (const Slot& slot : m_slots) {
    // The dict holds the objects as they were passed, so a scalar bound to an element shows the
    // Element and not its array. Unbound parameters are left out.
    if (slot.object) {
      objects[py::str(slot.parameter->getName().c_str())] = slot.object;
    }
  }
  return objects;
}

std::string Kernel::repr() const {
  std::string names;
  for (const Slot& slot : m_slots) {
    names += (names.empty() ? "" : ", ") + std::string(slot.parameter->getName().c_str()) +
             (slot.object ? "" : " (unbound)");
  }
  return "<zynaxpy.Kernel " + m_implementation + ": " + names + ">";
}

}  // namespace zynpy
