/*
 * Connects the parameters of a kernel to buffer storage or literals. Each entry of "bind" is
 * looked up in the kernel and sent to the array or the scalar path, where the element types of
 * both sides must match exactly, since nothing is converted between buffer and parameter. What the
 * job leaves out is then bound by default paths, and configure() comes last because it checks the
 * complete set. Errors carry the location of the entry that caused them.
 */
#include "JobBinding.h"

#include <stdexcept>

#include "BufferReference.h"
#include "ElementJson.h"
#include "Wording.h"
#include "zyn/Parameter.h"

namespace zynrun {
namespace {

std::string parameterNames(const zyn::Task& kernel) {
  std::string text;
  for (const zyn::Parameter* parameter : kernel.getParameters()) {
    text += (text.empty() ? "" : ", ") + std::string(parameter->getName().c_str());
  }
  return text;
}

// Throws when the format maps to no element type, so callers can compare types without handling an
// unknown one.
ElementType typeOf(const zyn::Parameter& parameter, const Location& at) {
  const auto type = elementTypeOf(parameter.getFormat());
  if (!type) {
    throw at.error("parameter " + inQuotes(parameter.getName().c_str()) +
                   " has a format that zyn-run does not know");
  }
  return *type;
}

Buffer& bufferNamed(const std::string& name, BufferSet& buffers, const Location& at) {
  Buffer* buffer = buffers.find(name);
  if (buffer == nullptr) {
    throw at.error("no buffer " + inQuotes(name) + " in \"data\"");
  }
  return *buffer;
}

std::string holds(const std::string& name, const Buffer& buffer) {
  return "buffer " + inQuotes(name) + " holds " + std::string(typeName(buffer.type()));
}

// Literals and element references are both refused: 5, "abc" and "@a[2]" fail here, and only "@a"
// goes on to the type check.
void bindArray(zyn::ArrayParameter& array, const Json& value, BufferSet& buffers,
               const Location& at) {
  const std::optional<BufferReference> reference =
      value.is_string() ? parseBufferReference(value.get<std::string>(), at) : std::nullopt;
  if (!reference || reference->index) {
    throw at.error("an array binds to a whole buffer, \"@NAME\"; got " + jsonExcerpt(value));
  }
  Buffer& buffer = bufferNamed(reference->buffer, buffers, at);
  const ElementType type = typeOf(array, at);
  if (buffer.type() != type) {
    throw at.error(holds(reference->buffer, buffer) + "; array " +
                   inQuotes(array.getName().c_str()) + " needs " + std::string(typeName(type)));
  }
  array._bind(buffer.data(), buffer.count());
}

// The storage that reference names for a scalar of type.
std::byte* elementAddress(const BufferReference& reference, ElementType type, BufferSet& buffers,
                          const Location& at) {
  Buffer& buffer = bufferNamed(reference.buffer, buffers, at);
  // Compared at 64 bits before the cast below, so an index of 4294967296 is refused and cannot
  // wrap to element 0. An index equal to the count is out as well, and an empty buffer has no
  // valid index. The caller must have made sure that the reference has an index.
  if (*reference.index >= buffer.count()) {
    throw at.error("index " + std::to_string(*reference.index) + " is out of buffer " +
                   inQuotes(reference.buffer) + " (" + plural(buffer.count(), "element") + ")");
  }
  std::byte* element = buffer.element(static_cast<unsigned>(*reference.index));
  if (reference.component) {
    // With a component the types differ on purpose: the buffer holds Vec3 and the scalar is Real.
    // This pair is therefore tested here, ahead of the equality test that serves whole elements.
    if (buffer.type() != ElementType::Vec3 || type != ElementType::Real) {
      throw at.error("\"@NAME[i].x\" names one double of a Vec3 buffer for a Real scalar; " +
                     holds(reference.buffer, buffer) + " and the scalar is " +
                     std::string(typeName(type)));
    }
    // For "@p[3].z" the component is 2, so the address is 16 bytes past the start of element 3.
    return element + *reference.component * sizeof(double);
  }
  if (buffer.type() != type) {
    throw at.error(holds(reference.buffer, buffer) + "; the scalar is " +
                   std::string(typeName(type)));
  }
  return element;
}

// A string without a leading '@' is not a reference and is read as a literal of the scalar's type,
// like any other JSON value; readElement gets the location for its errors.
void bindScalar(zyn::ScalarParameter& scalar, const Json& value, BufferSet& buffers,
                const Location& at) {
  const ElementType type = typeOf(scalar, at);
  const std::optional<BufferReference> reference =
      value.is_string() ? parseBufferReference(value.get<std::string>(), at) : std::nullopt;
  if (reference && !reference->index) {
    throw at.error(
        "a scalar binds to a literal or to one element, \"@NAME[i]\" or "
        "\"@NAME[i].x\"; got " +
        jsonExcerpt(value));
  }
  if (reference) {
    scalar._bind(elementAddress(*reference, type, buffers, at), 1);
    return;
  }
  // Sized by the parameter class's own limit, so one array serves every type. Only the first
  // elementSize(type) bytes are passed on.
  alignas(32) std::byte literal[zyn::ScalarParameter::kMaxValueSize];
  readElement(value, type, literal, at);
  scalar.setValue(literal, elementSize(type));
}

}  // namespace

void bindKernel(zyn::CpuKernel& kernel, const Job& job, BufferSet& buffers) {
  const Location bindAt = job.at("bind");
  for (const auto& [name, value] : job.bind.items()) {
    const Location at = bindAt.member(name);
    zyn::Parameter* parameter = kernel.findParameter(name.c_str());
    if (parameter == nullptr) {
      throw at.error("the kernel has no parameter " + inQuotes(name) + " (it has " +
                     parameterNames(kernel) + ")");
    }
    // The concrete class of the parameter picks the path, so the job need not say whether it binds
    // an array or a scalar.
    if (auto* array = dynamic_cast<zyn::ArrayParameter*>(parameter)) {
      bindArray(*array, value, buffers, at);
    } else if (auto* scalar = dynamic_cast<zyn::ScalarParameter*>(parameter)) {
      bindScalar(*scalar, value, buffers, at);
    } else {
      throw at.error("parameter " + inQuotes(name) + " is neither a scalar nor an array");
    }
  }
  // Failures here concern parameters without an entry or the kernel as a whole, so they are
  // reported at "bind" itself and not at one of its keys.
  try {
    zynhost::bindThroughDefaultPaths(kernel, buffers.storageByName());
    kernel.configure();
  } catch (const std::runtime_error& error) {
    throw bindAt.error(error.what());
  }
}

}  // namespace zynrun
