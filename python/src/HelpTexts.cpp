/*
 * Fetches a help text from the Python module once, fills in the kernel table and hands out a
 * pointer into a cache.
 */
#include "HelpTexts.h"

#include <pybind11/pybind11.h>

#include <map>
#include <string>

#include "KernelChoice.h"

namespace zynpy {

namespace py = pybind11;

const char* helpText(const char* name) {
  // Never destroyed: function objects point into the texts until the interpreter ends.
  static auto* texts = new std::map<std::string, std::string>();
  // Map nodes stay put as texts are added, so pointers handed out earlier remain valid.
  auto found = texts->find(name);
  if (found == texts->end()) {
    std::string text = py::module_::import("zynaxpy._docs").attr(name).cast<std::string>();
    const std::string placeholder = "{kernels}";
    if (const std::size_t at = text.find(placeholder); at != std::string::npos) {
      text.replace(at, placeholder.size(), kernelTable());
    }
    found = texts->emplace(name, std::move(text)).first;
  }
  return found->second.c_str();
}

}  // namespace zynpy
