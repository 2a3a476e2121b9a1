// A kernel of one implementation whose parameters are bound to Python objects: arrays to
// NumPy arrays in place, scalars to copies of Python values or to a place inside an array.
// The kernel keeps every bound object alive while it is bound, and runs with the GIL
// released.
#pragma once

#include <pybind11/pybind11.h>

#include <map>
#include <optional>
#include <string>
#include <vector>

#include "zyn/IndexRange.h"
#include "zynhost/HostedKernel.h"

namespace zynpy {

using Range = zyn::IndexRangeT<unsigned>;

class Kernel {
 public:
  explicit Kernel(const std::string& implementation);

  // Binds each keyword to the parameter of that name. Checks every value before it binds any,
  // so a refused call changes nothing. Throws RuntimeError while the kernel runs on another
  // thread.
  void bind(const pybind11::kwargs& bindings);

  // Runs each range in order on the calling thread.
  void runRanges(const pybind11::iterable& ranges);
  // Runs domain, or [0, len(target)) without one, through the host's runDomain on up to
  // threads threads (0: all cores); the host chooses the parts.
  void run(const std::optional<pybind11::object>& domain, long long threads);
  // How run(domain, threads) would run with the parameters as bound now: a dict of the
  // domain, the parts and threads the host chooses and, for one part, why.
  pybind11::dict plan(const std::optional<pybind11::object>& domain, long long threads) const;

  const std::string& implementation() const { return m_implementation; }
  pybind11::list parameters() const;
  // The objects bound to parameters, by parameter name.
  pybind11::dict bound() const;
  std::string repr() const;

 private:
  // A value checked for its parameter: the storage to bind to, or the bytes of a copied
  // scalar.
  struct CheckedValue {
    zyn::Parameter* parameter;
    pybind11::handle object;
    void* address;
    unsigned count;
    std::vector<unsigned char> bytes;
  };

  explicit Kernel(zyn::AbstractTaskPluginImplementation& implementation);
  // Throws TypeError for an unknown name, and what the checks of its kind throw.
  CheckedValue check(const std::string& name, const pybind11::handle& value) const;
  // Throws TypeError naming the first parameter left unbound.
  void checkBound() const;
  // For a kernel without offsets: throws ValueError unless begin <= end <= every array's
  // element count.
  void checkInsideArrays(Range range) const;
  // The domain to run: domain, or [0, len(target)) without one, checked against the arrays.
  Range domainToRun(const std::optional<pybind11::object>& domain) const;
  Range defaultDomain() const;

  std::string m_implementation;
  // Declared before the kernel, so that the kernel is released before what it points into.
  std::map<std::string, pybind11::object> m_kept;
  zynhost::HostedKernel m_hosted;
  bool m_hasOffsets;
  int m_runs = 0;  // runs in progress, changed only with the GIL held
};

// [begin, end) from a pair of integers from 0 to 2^32 - 1; throws TypeError or ValueError.
Range rangeFrom(const pybind11::handle& pair, const char* what);

}  // namespace zynpy
