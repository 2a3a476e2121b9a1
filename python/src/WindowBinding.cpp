/*
 * Registers two functions that hand plain integers to the host's window rule, so that Python code
 * gets its windows from the host's own arithmetic. They keep no state.
 */
#include "WindowBinding.h"

#include <pybind11/stl.h>

#include <utility>

#include "zynhost/OffsetConvention.h"

namespace zynpy {

namespace py = pybind11;

void defineWindowRule(py::module_& m) {
  m.def(
      "_window_of",
      [](unsigned begin, unsigned end, unsigned offset, unsigned count) {
        // For begin 2, end 5, offset 4 and count 8 the sums are 6 and 9, and the cut to count
        // gives (6, 8).
        const zyn::IndexRangeT<unsigned> window = zynhost::windowOf({begin, end}, offset, count);
        return std::pair(window.begin(), window.end());
      },
      py::arg("begin"), py::arg("end"), py::arg("offset"), py::arg("count"),
      "_window_of(begin, end, offset, count) -> tuple[int, int]\n--\n\n"
      "The window [begin + offset, end + offset) of an array of count elements: each sum "
      "modulo 2**32, then cut to count.");
  m.def(
      "_window_wraps",
      [](unsigned begin, unsigned end, unsigned offset) {
        // For begin 0, end 4 and offset 2**32 - 2 the shifted indices are 2**32 - 2, 2**32 - 1, 0
        // and 1, so the answer is True.
        return zynhost::windowWraps({begin, end}, offset);
      },
      py::arg("begin"), py::arg("end"), py::arg("offset"),
      "_window_wraps(begin, end, offset) -> bool\n--\n\n"
      "True if the shifted indices of the non-empty range [begin, end) pass 2**32 inside it.");
}

}  // namespace zynpy
