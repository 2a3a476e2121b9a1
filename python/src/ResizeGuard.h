// Keeps NumPy from resizing the arrays a run uses while the run has released the GIL: a weak
// reference on the array that owns each one's data (the base, not a view of it) makes NumPy
// refuse resize(), even with refcheck=False. Assigning .data is not stopped; the snapshot of
// the next run catches it.
#pragma once

#include <pybind11/pybind11.h>

#include <boost/container/small_vector.hpp>

namespace zynpy {

// Made, filled and destroyed with the GIL held.
class ResizeGuard {
 public:
  ResizeGuard() = default;
  ResizeGuard(const ResizeGuard&) = delete;
  ResizeGuard& operator=(const ResizeGuard&) = delete;

  // Holds a weak reference on the array that owns array's data; called with the GIL held.
  void hold(const pybind11::handle& array);

 private:
  boost::container::small_vector<pybind11::object, 8> m_references;
};

}  // namespace zynpy
