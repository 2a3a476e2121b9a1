// A storage format of a data type: how one element is stored, named by the run-time type
// name (type_info::name()) of the type that stores it.
#pragma once

#include <cstddef>

#include "zyn/Export.h"
#include "zyn/ZynString.h"

namespace zynData {

class ZYN_CORE_API AbstractFormat {
 public:
  AbstractFormat(zyn::ZynString typeName, zyn::ZynString storageTypeName, std::size_t elementSize);
  virtual ~AbstractFormat();

  // The name of the data type this format stores ("Real").
  const zyn::ZynString& getTypeName() const { return m_typeName; }
  // The run-time type name of the element's storage type.
  const zyn::ZynString& getStorageTypeName() const { return m_storageTypeName; }
  // Bytes from one element to the next in an array.
  std::size_t getElementSize() const { return m_elementSize; }

 private:
  zyn::ZynString m_typeName;
  zyn::ZynString m_storageTypeName;
  std::size_t m_elementSize;
};

}  // namespace zynData
