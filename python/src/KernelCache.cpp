#include "KernelCache.h"

#include <map>
#include <memory>
#include <string>
#include <vector>

namespace zynpy {

namespace py = pybind11;

namespace {

struct Kept {
  explicit Kept(const std::string& implementation) : kernel(implementation) {}
  Kernel kernel;
  bool inUse = false;  // changed only with the GIL held
};

// Never destroyed, so that no kernel is released after the interpreter has gone; forgotten
// kernels move to retired(), as one may still run on another thread.
std::map<std::string, std::unique_ptr<Kept>, std::less<>>& kept() {
  static auto* kernels = new std::map<std::string, std::unique_ptr<Kept>, std::less<>>();
  return *kernels;
}

std::vector<std::unique_ptr<Kept>>& retired() {
  static auto* kernels = new std::vector<std::unique_ptr<Kept>>();
  return *kernels;
}

Kept& keptFor(std::string_view implementation) {
  auto found = kept().find(implementation);
  if (found == kept().end()) {
    const std::string name(implementation);
    found = kept().emplace(name, std::make_unique<Kept>(name)).first;
  }
  return *found->second;
}

// Marks a kept kernel used for one call and leaves it holding nothing afterwards.
class Use {
 public:
  explicit Use(Kept& kept) : m_kept(kept) { m_kept.inUse = true; }
  ~Use() {
    m_kept.kernel.release();
    m_kept.inUse = false;
  }
  Use(const Use&) = delete;
  Use& operator=(const Use&) = delete;

 private:
  Kept& m_kept;
};

// Binds values to the kept kernel of implementation, or to a new one while that is in use or
// when values leave a parameter unbound, and calls run(kernel).
template <class Run>
void withKernel(std::string_view implementation, const NamedValues& values, const Run& run) {
  Kept& reusable = keptFor(implementation);
  if (reusable.inUse || values.size() != reusable.kernel.parameterCount()) {
    Kernel kernel{std::string(implementation)};
    kernel.bind(values);
    run(kernel);
    return;
  }
  const Use use(reusable);
  reusable.kernel.bind(values);
  run(reusable.kernel);
}

}  // namespace

void runOnce(std::string_view implementation, const NamedValues& values,
             const py::handle& threads) {
  withKernel(implementation, values,
             [&threads](Kernel& kernel) { kernel.run(py::none(), threads); });
}

void runOnce(std::string_view implementation, const NamedValues& values, const py::handle& threads,
             const DomainRunner& runner) {
  withKernel(implementation, values,
             [&threads, &runner](Kernel& kernel) { kernel.run(py::none(), threads, &runner); });
}

void forgetKeptKernels() {
  for (auto& [name, kernel] : kept()) {
    retired().push_back(std::move(kernel));
  }
  kept().clear();
}

}  // namespace zynpy
