/*
 * Prints the registered plugins either as one JSON object or as a table for each plugin. Both
 * forms take their facts from describeKernel, which creates a kernel for every implementation, so
 * listing runs plugin code. The JSON is built completely before it is written, while the tables go
 * out plugin by plugin, so an error part-way can leave earlier tables on the stream.
 */
#include "ListCommand.h"

#include <ostream>
#include <utility>

#include "JsonText.h"
#include "KernelDescription.h"
#include "TextTable.h"
#include "zyn/Parameter.h"
#include "zynhost/PluginRegistry.h"

namespace zynrun {
namespace {

// A value other than the two named ones is shown as its number, so it still appears in the table.
std::string accessText(std::uint8_t access) {
  switch (access) {
    case zyn::kRead:
      return "read";
    case zyn::kReadWrite:
      return "read-write";
    default:
      return std::to_string(access);
  }
}

// A missing format becomes null and access stays the raw number, where the table shows "-" and a
// word.
Json parameterJson(const ParameterDescription& parameter) {
  return {{"name", parameter.name},
          {"kind", parameter.isArray ? "array" : "scalar"},
          {"format", parameter.format ? Json(*parameter.format) : Json()},
          {"access", parameter.access},
          {"default", parameter.defaultText}};
}

Json pluginJson(const zyn::TaskPlugin& plugin) {
  Json implementations = Json::array();
  for (zyn::AbstractTaskPluginImplementation* implementation : plugin.getImplementations()) {
    const KernelDescription kernel = describeKernel(*implementation);
    Json parameters = Json::array();
    for (const ParameterDescription& parameter : kernel.parameters) {
      parameters.push_back(parameterJson(parameter));
    }
    implementations.push_back({{"name", implementation->getName()},
                               {"kernel", kernel.kernel},
                               {"parameters", parameters}});
  }
  return {{"name", plugin.getName()},
          {"device", static_cast<int>(plugin.getDeviceType())},
          {"implementations", implementations}};
}

void printPlugin(std::ostream& out, const zyn::TaskPlugin& plugin) {
  out << "plugin " << plugin.getName() << " (device " << static_cast<int>(plugin.getDeviceType())
      << "): " << plugin.getImplementations().size() << " implementations\n";
  TextTable table({"implementation", "kernel", "parameter", "kind", "format", "access", "default"});
  for (zyn::AbstractTaskPluginImplementation* implementation : plugin.getImplementations()) {
    const KernelDescription kernel = describeKernel(*implementation);
    std::string name = implementation->getName();
    std::string kernelName = kernel.kernel;
    // The loop below adds no row for a kernel without parameters, so this short row keeps the
    // implementation visible.
    if (kernel.parameters.empty()) {
      table.addRow({name, kernelName});
    }
    for (const ParameterDescription& parameter : kernel.parameters) {
      // std::exchange hands over the name and leaves it empty, so a kernel with three parameters
      // shows its name on the first row and blanks on the next two.
      table.addRow({std::exchange(name, ""), std::exchange(kernelName, ""), parameter.name,
                    parameter.isArray ? "array" : "scalar", parameter.format.value_or("-"),
                    accessText(parameter.access), parameter.defaultText});
    }
  }
  table.print(out);
}

}  // namespace

void listPlugins(std::ostream& out, bool json) {
  const std::vector<zyn::TaskPlugin*> plugins = zynhost::registeredPlugins();
  if (json) {
    Json all = Json::array();
    for (const zyn::TaskPlugin* plugin : plugins) {
      all.push_back(pluginJson(*plugin));
    }
    // With no plugins this prints an empty "plugins" array, so a reader of the JSON finds the same
    // shape in every case.
    writeJson(out, Json{{"plugins", all}});
    out << '\n';
    return;
  }
  if (plugins.empty()) {
    out << "no plugins registered\n";
  }
  for (std::size_t i = 0; i < plugins.size(); ++i) {
    // The blank line goes before each plugin but the first, so the output neither starts nor ends
    // with one.
    out << (i == 0 ? "" : "\n");
    printPlugin(out, *plugins[i]);
  }
}

}  // namespace zynrun
