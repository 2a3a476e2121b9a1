// A kernel of one implementation whose parameters are bound to Python objects: arrays to
// NumPy arrays in place, scalars to copies of Python values or to a place inside an array.
// The kernel keeps every bound object alive while it is bound, checks before every run that
// each bound array is still as it was bound, and runs large domains with the GIL released.
#pragma once

#include <pybind11/pybind11.h>

#include <boost/container/small_vector.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "ArraySnapshot.h"
#include "ElementLayout.h"
#include "Initialised.h"
#include "ResizeGuard.h"
#include "ScalarBinding.h"
#include "zyn/IndexRange.h"
#include "zynhost/HostedKernel.h"
#include "zynhost/RangeRules.h"

namespace zynpy {

using Range = zyn::IndexRangeT<unsigned>;

// A value for the parameter of that name, held while the call uses it: Python code that a
// conversion runs (__float__, __index__) may drop every other reference to it.
struct NamedValue {
  std::string_view name;
  pybind11::object value;
};

// The values of a call; the parameters of the plugin's kernels fit without allocating, and
// a kernel with more takes them all the same.
using NamedValues = boost::container::small_vector<NamedValue, 8>;

// The keywords of a call as named values; the names borrow from bindings.
NamedValues namedValuesOf(const pybind11::kwargs& bindings);

// A way to run a checked domain in place of the host's runDomain: run(context, kernel,
// domain, threads), called with the GIL released for large domains. reads, when set, is an
// array the runner reads besides the bound ones: checked and kept from resizing as they are.
struct DomainRunner {
  void (*run)(const void* context, zyn::CpuKernel& kernel, Range domain, unsigned threads);
  const void* context;
  const ArraySnapshot* reads = nullptr;
};

class Kernel {
 public:
  explicit Kernel(const std::string& implementation);
  Kernel(const Kernel&) = delete;
  Kernel& operator=(const Kernel&) = delete;

  // Binds each value to the parameter of its name. Checks every value before it binds any,
  // so a refused call changes nothing, and refuses an array that a later value's conversion
  // changed. Throws RuntimeError while the kernel runs on another thread.
  void bind(const pybind11::kwargs& bindings);
  void bind(const NamedValues& values);
  // Drops every bound object; the kernel then runs only once bound again.
  void release();

  // Runs each range in order on the calling thread, once every range has been read.
  void runRanges(const pybind11::handle& ranges);
  // Runs domain, or [0, len(target)) without one, through the host's runDomain on up to
  // threads threads (0: the module's default); the host chooses the parts. Every run reads
  // its arguments (which may run Python code) before it checks the bound arrays.
  // With a runner, the runner runs the checked domain.
  void run(const pybind11::handle& domain, const pybind11::handle& threads,
           const DomainRunner* runner = nullptr);
  // How run(domain, threads) would run with the parameters as bound now: a dict of the
  // domain, the parts and the threads the host chooses and, for one part, why.
  pybind11::dict plan(const pybind11::handle& domain, const pybind11::handle& threads) const;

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
  // The domain to run, read from domain (which may run Python code), or nothing for
  // [0, len(target)).
  std::optional<Range> domainFrom(const pybind11::handle& domain) const;
  // domain, or the default domain, checked against the arrays as bound now.
  Range checkedDomain(std::optional<Range> domain) const;
  // Runs whole through runner, or the host's runDomain without one, releasing the GIL where
  // the work pays for it.
  void runDomain(Range whole, unsigned threads, const DomainRunner* runner);
  // Keeps every bound array from being resized while a run has released the GIL.
  void holdArrays(ResizeGuard& guard) const;

  Alive<Kernel> m_alive{this};
  std::string m_implementation;
  // Declared before the kernel, so that the kernel is released before what it points into.
  std::vector<Slot> m_slots;
  zynhost::HostedKernel m_hosted;
  zynhost::RangeRules m_rules;
  int m_runs = 0;  // runs in progress, changed only with the GIL held
};

template <>
std::unordered_set<const Kernel*>& Alive<Kernel>::objects();

// [begin, end) from a pair of integers from 0 to 2^32 - 1; throws TypeError or ValueError.
Range rangeFrom(const pybind11::handle& pair, const char* what);

}  // namespace zynpy
