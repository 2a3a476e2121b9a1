#include "OutOfPlace.h"

#include <pybind11/numpy.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

#include "Element.h"
#include "ElementLayout.h"
#include "Initialised.h"
#include "KernelCache.h"
#include "NumpyAdapter.h"
#include "Refusals.h"
#include "zyn/Parameter.h"
#include "zynhost/DomainPlan.h"
#include "zynhost/OffsetConvention.h"
#include "zynhost/WorkerPool.h"

namespace zynpy {

namespace py = pybind11;

namespace {

// Bytes of target copied into out and then updated per block: the blocks of out, of the
// source and of a factor array (three times as large for matrices) stay in a core's own
// second-level cache between the copy and the kernel's pass, and each block is long enough
// for the prefetchers to stream it; blocks of a first-level cache's size ran slower.
constexpr std::size_t kBlockBytes = 128 * 1024;

// The bytes an array's elements occupy, from the lowest to one past the highest.
struct ByteSpan {
  std::uintptr_t begin = 0;
  std::uintptr_t end = 0;
  bool overlaps(const ByteSpan& other) const { return begin < other.end && other.begin < end; }
};

ByteSpan spanOf(const py::array& array) {
  if (array.size() == 0) {
    return {};
  }
  std::uintptr_t low = reinterpret_cast<std::uintptr_t>(array.data());
  std::uintptr_t high = low;
  for (py::ssize_t axis = 0; axis < array.ndim(); ++axis) {
    const py::ssize_t extent = (array.shape(axis) - 1) * array.strides(axis);
    (extent < 0 ? low : high) += static_cast<std::uintptr_t>(extent);
  }
  return {low, high + static_cast<std::uintptr_t>(factsOf(array.dtype()).itemSize)};
}

bool isAligned(const py::array& array) {
  return reinterpret_cast<std::uintptr_t>(array.data()) % alignof(double) == 0;
}

std::string shapeOf(const py::array& array) { return textOf(array.attr("shape")); }

// True if a and b have the same shape and, with strides, the same strides too.
bool sameLayout(const py::array& a, const py::array& b, bool strides) {
  if (a.ndim() != b.ndim()) {
    return false;
  }
  for (py::ssize_t axis = 0; axis < a.ndim(); ++axis) {
    if (a.shape(axis) != b.shape(axis) || (strides && a.strides(axis) != b.strides(axis))) {
      return false;
    }
  }
  return true;
}

// The array whose memory an input value reads: an ndarray, or the array an at() points into.
py::object memoryOf(const py::handle& value) {
  if (py::isinstance<py::array>(value)) {
    return py::reinterpret_borrow<py::object>(value);
  }
  if (!PyFloat_Check(value.ptr()) && !PyLong_Check(value.ptr()) && py::isinstance<Element>(value)) {
    return initialised(value.cast<const Element*>(), "Element", "at(array, index)").array();
  }
  return py::none();
}

const py::object& valueNamed(const Choice& choice, std::string_view name) {
  return std::find_if(choice.values.begin(), choice.values.end(),
                      [name](const NamedValue& value) { return value.name == name; })
      ->value;
}

constexpr const char* kFix =
    ": out takes a separate array of target's shape and dtype, such as np.empty_like(target), "
    "or target itself";

// Throws TypeError or ValueError, naming out, unless out is an ndarray of target's shape and
// dtype. target is an ndarray (the choice took it as one).
void checkOutIsLike(const py::handle& value, const py::array& target) {
  if (!py::isinstance<py::array>(value)) {
    throw py::type_error("axpy(): out is a " + typeNameOf(value) + ", not an ndarray" + kFix);
  }
  if (isMaskedArray(value)) {
    throw py::type_error(std::string("axpy(): out is a masked array (its mask would be ignored)") +
                         kFix);
  }
  const auto out = py::reinterpret_borrow<py::array>(value);
  if (!out.dtype().equal(target.dtype())) {
    throw py::value_error("axpy(): out has dtype " + textOf(out.dtype()) + " and target " +
                          textOf(target.dtype()) + kFix);
  }
  if (!sameLayout(out, target, false)) {
    throw py::value_error("axpy(): out has shape " + shapeOf(out) + " and target " +
                          shapeOf(target) + kFix);
  }
}

// Throws ValueError, naming out, unless the kernel can write out in place, and out shares no
// memory with any input.
void checkOutIsSeparate(const Choice& choice, const py::array& out) {
  if (!out.writeable()) {
    throw py::value_error(std::string("axpy(): out is read-only") + kFix);
  }
  if ((out.flags() & py::array::c_style) == 0) {
    throw py::value_error(std::string("axpy(): out is not C-contiguous") + kFix);
  }
  if (!isAligned(out)) {
    throw py::value_error(std::string("axpy(): out's numbers are not aligned") + kFix);
  }
  const ByteSpan written = spanOf(out);
  for (const NamedValue& input : choice.values) {
    const py::object memory = memoryOf(input.value);
    if (!memory.is_none() && spanOf(memory.cast<py::array>()).overlaps(written)) {
      throw py::value_error("axpy(): out shares memory with " + std::string(input.name) + kFix);
    }
  }
}

void checkTarget(const py::array& target) {
  if (isMaskedArray(target)) {
    throw py::type_error("axpy(): target is a masked array (its mask would be ignored)");
  }
  if ((target.flags() & py::array::c_style) == 0 || !isAligned(target)) {
    throw py::value_error(
        "axpy(): with out, target is copied as it is stored and must be C-contiguous and "
        "aligned; np.ascontiguousarray(target) gives such an array");
  }
}

bool sameMemory(const py::array& a, const py::array& b) {
  return a.data() == b.data() && sameLayout(a, b, true);
}

// What a run copies from and into: the kernel's target parameter, bound to out, and the
// target's own storage, of the same element count.
struct Copy {
  const std::byte* from;
  std::byte* into;
  std::size_t stride;  // bytes per element
  unsigned count;      // elements
  unsigned offset;     // the target's offset, 0 for a kernel without offsets

  // Copies the target elements that range reaches, its window.
  void window(Range range) const { stretch(zynhost::windowOf(range, offset, count)); }
  void stretch(Range elements) const {
    if (elements.begin() < elements.end()) {
      std::memcpy(into + elements.begin() * stride, from + elements.begin() * stride,
                  elements.size() * stride);
    }
  }
};

Copy copyFor(const zyn::CpuKernel& kernel, const void* from) {
  const auto& target = dynamic_cast<const zyn::ArrayParameter&>(*kernel.findParameter("target"));
  return {static_cast<const std::byte*>(from), static_cast<std::byte*>(target.getData()),
          target.getFormat()->getElementSize(), target.getRange().size(),
          zynhost::offsetOf(kernel, target)};
}

// True if domain is reversed or any array's window passes 2^32 within it: the domain then
// runs as one range, since its parts would reach other elements.
bool runsAsOneRange(const zyn::CpuKernel& kernel, Range domain) {
  if (domain.begin() > domain.end()) {
    return true;
  }
  for (const zyn::Parameter* parameter : kernel.getParameters()) {
    const auto* array = dynamic_cast<const zyn::ArrayParameter*>(parameter);
    if (array != nullptr && zynhost::windowWraps(domain, zynhost::offsetOf(kernel, *array))) {
      return true;
    }
  }
  return false;
}

// Copies and updates part in blocks, in ascending order.
void runInBlocks(zyn::CpuKernel& kernel, const Copy& copy, Range part) {
  const unsigned block = static_cast<unsigned>(std::max<std::size_t>(1, kBlockBytes / copy.stride));
  for (unsigned begin = part.begin(); begin < part.end();) {
    const unsigned end = part.end() - begin > block ? begin + block : part.end();
    copy.window({begin, end});
    kernel.runRange({begin, end});
    begin = end;
  }
}

// The domain as the host would run it, each part in blocks: the target elements no range
// reaches are copied first, then every part copies and updates its own stretch.
void runOutOfPlaceDomain(const void* context, zyn::CpuKernel& kernel, Range domain,
                         unsigned threads) {
  const Copy copy = copyFor(kernel, context);
  if (runsAsOneRange(kernel, domain)) {
    copy.stretch({0, copy.count});
    kernel.runRange(domain);
    return;
  }
  const Range reached = zynhost::windowOf(domain, copy.offset, copy.count);
  copy.stretch({0, reached.begin()});
  copy.stretch({reached.end(), copy.count});
  const zynhost::DomainPlan plan =
      zynhost::planDomain(kernel, domain, threads, zynhost::kDefaultGrain);
  auto part = [&kernel, &copy](Range range) { runInBlocks(kernel, copy, range); };
  const zynhost::PartLayout layout{copy.into + std::size_t{copy.offset} * copy.stride, copy.stride};
  if (plan.parts < 2 ||
      !zynhost::runInParts(domain, plan.parts, plan.threads, layout, zynhost::PartWork(part))) {
    part(domain);
  }
}

// True for the in-place call (out is target); throws as runOutOfPlace does for any other out
// it refuses.
bool checkedOut(const Choice& choice, const py::handle& out) {
  const auto target = py::reinterpret_borrow<py::array>(valueNamed(choice, "target"));
  checkOutIsLike(out, target);
  if (sameMemory(py::reinterpret_borrow<py::array>(out), target)) {
    return true;
  }
  checkOutIsSeparate(choice, py::reinterpret_borrow<py::array>(out));
  checkTarget(target);
  return false;
}

}  // namespace

py::object runOutOfPlace(Kernel& kernel, const py::handle& domain, const py::handle& threads,
                         const py::handle& out) {
  const py::dict bound = kernel.bound();
  if (!bound.contains("target")) {
    throw py::type_error(kernel.implementation() + ": parameter \"target\" is not bound");
  }
  Choice choice{kernel.implementation().c_str(), {}};
  for (const auto& [name, value] : bound) {
    choice.values.push_back(
        {py::str(name).cast<std::string_view>(), py::reinterpret_borrow<py::object>(value)});
  }
  if (checkedOut(choice, out)) {
    kernel.run(domain, threads);
    return py::reinterpret_borrow<py::object>(out);
  }
  const auto target = py::reinterpret_borrow<py::array>(valueNamed(choice, "target"));
  kernel.bind(NamedValues{{"target", py::reinterpret_borrow<py::object>(out)}});
  const ArraySnapshot read(target, false);
  const DomainRunner runner{&runOutOfPlaceDomain, target.data(), &read};
  try {
    kernel.run(domain, threads, &runner);
  } catch (...) {
    kernel.bind(NamedValues{{"target", target}});
    throw;
  }
  kernel.bind(NamedValues{{"target", target}});
  return py::reinterpret_borrow<py::object>(out);
}

void checkOut(const Choice& choice, const py::handle& out) {
  if (!out.is_none()) {
    checkedOut(choice, out);
  }
}

py::object runOutOfPlace(const Choice& choice, const py::handle& out, const py::handle& threads) {
  if (checkedOut(choice, out)) {
    runOnce(choice.implementation, choice.values, threads);
    return py::reinterpret_borrow<py::object>(out);
  }
  const auto target = py::reinterpret_borrow<py::array>(valueNamed(choice, "target"));
  NamedValues values = choice.values;
  for (NamedValue& value : values) {
    if (value.name == "target") {
      value.value = py::reinterpret_borrow<py::object>(out);
    }
  }
  // target is read, not bound: the run checks it after the call's conversions and keeps it
  // from being resized while the GIL is released, as it does the bound arrays.
  const ArraySnapshot read(target, false);
  runOnce(choice.implementation, values, threads, {&runOutOfPlaceDomain, target.data(), &read});
  return py::reinterpret_borrow<py::object>(out);
}

}  // namespace zynpy
