// A kernel of one implementation whose parameters are bound to Python objects: arrays to
// NumPy arrays in place, scalars to copies of Python values or to a place inside an array.
// The kernel keeps every bound object alive while it is bound, checks before every run that
// each bound array is still as it was bound, and runs large domains with the GIL released.
#pragma once

#include <pybind11/pybind11.h>

#include <boost/container/static_vector.hpp>
#include <string>
#include <string_view>
#include <vector>

#include "ArraySnapshot.h"
#include "ElementLayout.h"
#include "ScalarBinding.h"
#include "zyn/IndexRange.h"
#include "zynhost/HostedKernel.h"
#include "zynhost/RangeRules.h"

namespace zynpy {

using Range = zyn::IndexRangeT<unsigned>;

// A value for the parameter of that name.
struct NamedValue {
  std::string_view name;
  pybind11::handle value;
};

// A kernel has at most kMaxParameters parameters: a call's values fit without allocating.
inline constexpr std::size_t kMaxParameters = 8;
using NamedValues = boost::container::static_vector<NamedValue, kMaxParameters>;

// The keywords of a call as named values; they borrow from bindings. Throws TypeError for
// more keywords than any kernel has parameters.
NamedValues namedValuesOf(const pybind11::kwargs& bindings);

// A way to run a checked domain in place of the host's runDomain: run(context, kernel,
// domain, threads), called with the GIL released for large domains.
struct DomainRunner {
  void (*run)(const void* context, zyn::CpuKernel& kernel, Range domain, unsigned threads);
  const void* context;
};

class Kernel {
 public:
  explicit Kernel(const std::string& implementation);

  // Binds each value to the parameter of its name. Checks every value before it binds any,
  // so a refused call changes nothing. Throws RuntimeError while the kernel runs on another
  // thread.
  void bind(const pybind11::kwargs& bindings);
  void bind(const NamedValues& values);
  // Drops every bound object; the kernel then runs only once bound again.
  void release();

  // Runs each range in order on the calling thread.
  void runRanges(const pybind11::iterable& ranges);
  // Runs domain, or [0, len(target)) without one, through the host's runDomain on up to
  // threads threads (0: the module's default); the host chooses the parts.
  void run(const pybind11::handle& domain, long long threads);
  // As run(domain, threads), with runner running the checked domain.
  void run(const pybind11::handle& domain, long long threads, const DomainRunner& runner);
  // How run(domain, threads) would run with the parameters as bound now: a dict of the
  // domain, the parts and threads the host chooses and, for one part, why.
  pybind11::dict plan(const pybind11::handle& domain, long long threads) const;

  const std::string& implementation() const { return m_implementation; }
  std::size_t parameterCount() const { return m_slots.size(); }
  pybind11::list parameters() const;
  // The objects bound to parameters, by parameter name.
  pybind11::dict bound() const;
  std::string repr() const;

 private:
  // A parameter with what binding needs of it, and what is bound to it now.
  struct Slot {
    zyn::Parameter* parameter;
    std::string name;
    zyn::ScalarParameter* scalar;  // null for an array
    ElementLayout layout;
    pybind11::object object;  // null while unbound
    bool hasSnapshot = false;
    ArraySnapshot snapshot;  // of the array bound, or of the array an at() points into
  };
  // A value checked for its slot: the storage to bind to, or the bytes of a copied scalar.
  struct CheckedValue {
    Slot* slot;
    pybind11::handle object;
    void* address;      // the storage bound to, unless the scalar is copied
    unsigned count;     // elements at address
    ScalarBytes bytes;  // a copied scalar's value; empty for storage bound to
    bool hasSnapshot;
    ArraySnapshot snapshot;
  };

  explicit Kernel(zyn::AbstractTaskPluginImplementation& implementation);
  Slot& slotNamed(std::string_view name);
  // Throws TypeError for an unknown name, and what the checks of its kind throw.
  CheckedValue check(std::string_view name, const pybind11::handle& value);
  // Throws TypeError naming the first parameter left unbound, and ValueError naming the first
  // array that was resized or made read-only since it was bound.
  void checkBound() const;
  // Throws ValueError, naming the array, for a range the host's rules refuse.
  void checkRange(Range range) const;
  // The domain to run: domain, or [0, len(target)) without one, checked against the arrays.
  Range domainToRun(const pybind11::handle& domain) const;
  Range defaultDomain() const;
  template <class RunDomain>
  void runChecked(const pybind11::handle& domain, long long threads, const RunDomain& runDomain);

  std::string m_implementation;
  // Declared before the kernel, so that the kernel is released before what it points into.
  std::vector<Slot> m_slots;
  zynhost::HostedKernel m_hosted;
  zynhost::RangeRules m_rules;
  int m_runs = 0;  // runs in progress, changed only with the GIL held
};

// [begin, end) from a pair of integers from 0 to 2^32 - 1; throws TypeError or ValueError.
Range rangeFrom(const pybind11::handle& pair, const char* what);

}  // namespace zynpy
