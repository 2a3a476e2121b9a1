/*
 * Turns the registered plugins and a task's parameters into Python lists of dicts. Both functions
 * walk the list they are given in its own order and copy names, formats and defaults into new
 * Python objects, so a result describes the moment it was made.
 */
#include "Description.h"

#include "zyn/Parameter.h"
#include "zyn/TaskPlugin.h"
#include "zynhost/ParameterAccess.h"
#include "zynhost/PluginRegistry.h"

namespace zynpy {

namespace py = pybind11;

py::list describePlugins() {
  py::list plugins;
  for (const zyn::TaskPlugin* plugin : zynhost::registeredPlugins()) {
    py::list implementations;
    for (const zyn::AbstractTaskPluginImplementation* implementation :
         plugin->getImplementations()) {
      implementations.append(implementation->getName());
    }
    plugins.append(py::dict(py::arg("name") = plugin->getName(),
                            py::arg("device") = static_cast<int>(plugin->getDeviceType()),
                            py::arg("implementations") = implementations));
  }
  return plugins;
}

py::list describeParameters(const zyn::Task& task) {
  py::list parameters;
  for (const zyn::Parameter* parameter : task.getParameters()) {
    // A parameter that is neither leaves both pointers null; it is then reported as a scalar with
    // an empty default.
    const auto* array = dynamic_cast<const zyn::ArrayParameter*>(parameter);
    const auto* scalar = dynamic_cast<const zyn::ScalarParameter*>(parameter);
    const zynData::AbstractFormat* format = parameter->getFormat();
    // Both arms of the format choice are wrapped in py::object because a conditional needs one
    // type; a parameter without a format gives None.
    parameters.append(
        py::dict(py::arg("name") = parameter->getName().c_str(),
                 py::arg("kind") = array != nullptr ? "array" : "scalar",
                 py::arg("format") = format != nullptr ? py::object(py::str(format->getTypeName()))
                                                       : py::object(py::none()),
                 py::arg("access") = zynhost::isWritten(*parameter) ? "read-write" : "read",
                 py::arg("default") = array != nullptr    ? array->getPath().getText()
                                      : scalar != nullptr ? scalar->getText()
                                                          : std::string()));
  }
  return parameters;
}

}  // namespace zynpy
