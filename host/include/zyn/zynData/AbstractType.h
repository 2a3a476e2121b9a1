// A data type: a table of format entries in fixed order. Only entries in state kInUse hold a
// format.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "zyn/Export.h"
#include "zyn/ZynString.h"
#include "zyn/zynData/AbstractFormat.h"

namespace zynData {

struct FormatEntry {
  std::uint32_t state;
  const AbstractFormat* format;
  const void* converter;  // host-side conversion data; plugins do not read it
};

class ZYN_CORE_API AbstractType {
 public:
  static constexpr std::uint32_t kInUse = 2;

  AbstractType(zyn::ZynString name, std::vector<FormatEntry> entries);
  virtual ~AbstractType();

  const zyn::ZynString& getName() const { return m_name; }
  std::size_t getEntryCount() const { return m_entries.size(); }
  const FormatEntry& getEntry(std::size_t index) const { return m_entries[index]; }

 private:
  zyn::ZynString m_name;
  std::vector<FormatEntry> m_entries;
};

// The type of that name, created without formats when the host does not know it; never null.
ZYN_CORE_API const AbstractType* getOrCreateType(const zyn::ZynString& name);

}  // namespace zynData
