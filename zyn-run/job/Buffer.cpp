/*
 * Owns the bytes that kernels are bound to and finds them by name with a linear search, which
 * returns the first entry of that name.
 */
#include "Buffer.h"

#include <algorithm>

namespace zynrun {

Buffer::Buffer(ElementType type, unsigned count)
    : m_type(type), m_count(count), m_bytes(std::size_t{count} * elementSize(type)) {}

void BufferSet::add(std::string name, Buffer buffer) {
  m_entries.emplace_back(std::move(name), std::move(buffer));
}

// The pointer holds only until the next add, which may move the entries; the bytes behind data()
// stay put.
Buffer* BufferSet::find(std::string_view name) {
  auto found = std::find_if(m_entries.begin(), m_entries.end(),
                            [name](const Entry& entry) { return entry.first == name; });
  return found == m_entries.end() ? nullptr : &found->second;
}

zynhost::StorageByName BufferSet::storageByName() {
  zynhost::StorageByName storage;
  for (auto& [name, buffer] : m_entries) {
    storage[name] = {buffer.data(), buffer.count(), hostFormat(buffer.type())};
  }
  return storage;
}

}  // namespace zynrun
