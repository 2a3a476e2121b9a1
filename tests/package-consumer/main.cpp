// Loads the installed plugin module through the installed host library and runs
// REALn__REAL_REALn once: target := source * 2 + target. Prints the target and exits 0 when it
// holds the expected values.
#include <cstdio>
#include <exception>
#include <vector>

#include "zyn/TaskPlugin.h"
#include "zynhost/HostedKernel.h"
#include "zynhost/Module.h"
#include "zynhost/PluginRegistry.h"

int main() {
  try {
    const zynhost::Module module(PLUGIN_MODULE);
    zyn::TaskPlugin* plugin = zynhost::findPlugin("Math.BLAS.AXPY");
    zyn::AbstractTaskPluginImplementation* implementation =
        plugin != nullptr ? plugin->findImplementation("REALn__REAL_REALn") : nullptr;
    if (implementation == nullptr) {
      std::fprintf(stderr, "the module registered no REALn__REAL_REALn\n");
      return 1;
    }
    std::vector<double> source = {1, 2, 3};
    std::vector<double> target = {10, 20, 30};
    {
      zynhost::HostedKernel kernel(*implementation);
      kernel.setScalar("factor", 2.0);
      kernel.bindArray("source", source);
      kernel.bindArray("target", target);
      kernel.run(0, 3);
    }
    std::printf("target %g %g %g\n", target[0], target[1], target[2]);
    return target == std::vector<double>{12, 24, 36} ? 0 : 1;
  } catch (const std::exception& e) {
    std::fprintf(stderr, "%s\n", e.what());
    return 1;
  }
}
