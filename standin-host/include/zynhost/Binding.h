// Binding a task's parameters to named host storage through their default paths.
#pragma once

#include <map>
#include <string>

#include "zyn/Export.h"
#include "zyn/Task.h"
#include "zyn/zynData/AbstractFormat.h"

namespace zynhost {

// A buffer of the host: count elements of format at data.
struct Storage {
  void* data;
  unsigned count;
  const zynData::AbstractFormat* format;
};

using StorageByName = std::map<std::string, Storage>;

// Binds each array parameter of task that is still unbound and whose default path is "@NAME"
// to the storage NAME. Throws std::runtime_error, naming the parameter, for a parameter left
// unbound (no default path, or one that names no storage) and for storage whose format
// differs from the parameter's.
ZYN_CORE_API void bindThroughDefaultPaths(zyn::Task& task, const StorageByName& storage);

}  // namespace zynhost
