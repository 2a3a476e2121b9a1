// Host buffers: count elements of one type stored contiguously in the type's layout, and the
// named set of them that a job or a benchmark binds kernels to.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "ElementType.h"
#include "zynhost/Binding.h"

namespace zynrun {

class Buffer {
 public:
  // count zero-filled elements.
  Buffer(ElementType type, unsigned count);

  ElementType type() const { return m_type; }
  unsigned count() const { return m_count; }
  std::size_t byteSize() const { return m_bytes.size(); }
  std::byte* data() { return m_bytes.data(); }
  const std::byte* data() const { return m_bytes.data(); }
  // Element index, which must be below count().
  std::byte* element(unsigned index) { return data() + index * elementSize(m_type); }
  const std::byte* element(unsigned index) const { return data() + index * elementSize(m_type); }

 private:
  ElementType m_type;
  unsigned m_count;
  std::vector<std::byte> m_bytes;
};

// Buffers by name, in the order they were added. Storage stays where it is when buffers are
// added, so kernels may stay bound to it.
class BufferSet {
 public:
  using Entry = std::pair<std::string, Buffer>;

  void add(std::string name, Buffer buffer);
  // The buffer of that name, or null.
  Buffer* find(std::string_view name);
  const std::vector<Entry>& entries() const { return m_entries; }
  // Every buffer as host storage, for binding parameters through their default paths.
  zynhost::StorageByName storageByName();

 private:
  std::vector<Entry> m_entries;
};

}  // namespace zynrun
