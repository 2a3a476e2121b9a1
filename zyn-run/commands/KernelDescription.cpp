/*
 * Creates one task of the implementation, copies its name and parameter details into plain strings
 * and lets the counted handle release it on return, so the description stays valid without the
 * task.
 */
#include "KernelDescription.h"

#include "zynhost/HostedKernel.h"

namespace zynrun {

KernelDescription describeKernel(zyn::AbstractTaskPluginImplementation& implementation) {
  const zynhost::Counted<zyn::Task> task = zynhost::createTask(implementation);
  KernelDescription description{task->getName().c_str(), {}};
  for (const zyn::Parameter* parameter : task->getParameters()) {
    const auto* array = dynamic_cast<const zyn::ArrayParameter*>(parameter);
    const auto* scalar = dynamic_cast<const zyn::ScalarParameter*>(parameter);
    ParameterDescription& added = description.parameters.emplace_back();
    added.name = parameter->getName().c_str();
    added.isArray = array != nullptr;
    // A parameter without a format leaves the optional empty, which callers can tell from an empty
    // type name.
    if (parameter->getFormat() != nullptr) {
      added.format = parameter->getFormat()->getTypeName();
    }
    added.access = parameter->getAccessFlags();
    // Arrays give their path and scalars their value as text; another kind gets an empty string.
    added.defaultText = array != nullptr    ? array->getPath().getText()
                        : scalar != nullptr ? scalar->getText()
                                            : std::string();
  }
  return description;
}

}  // namespace zynrun
