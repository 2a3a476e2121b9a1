/*
 * Hands out one AbstractType per name. The element types are entered with their formats on the
 * first call; another name gets a type without formats when first asked for. The map owns the
 * types and drops none, so a returned pointer stays good while the map lives.
 */
#include <map>
#include <memory>
#include <mutex>

#include "HookState.h"
#include "zyn/zynData/AbstractType.h"
#include "zynhost/ElementTypes.h"

namespace zynData {

AbstractFormat::AbstractFormat(zyn::ZynString typeName, zyn::ZynString storageTypeName,
                               std::size_t elementSize)
    : m_typeName(std::move(typeName)),
      m_storageTypeName(std::move(storageTypeName)),
      m_elementSize(elementSize) {}
AbstractFormat::~AbstractFormat() = default;

AbstractType::AbstractType(zyn::ZynString name, std::vector<FormatEntry> entries)
    : m_name(std::move(name)), m_entries(std::move(entries)) {}
AbstractType::~AbstractType() = default;

const AbstractType* getOrCreateType(const zyn::ZynString& name) {
  zynhost::notify([&](auto& observer) { observer.typeRequested(name); });
  zynhost::checkInjectedFailure(zynhost::Operation::GetOrCreateType);
  static std::mutex mutex;
  // The language runs this initialiser once even if threads race to it, so it needs no lock; the
  // mutex guards the lookups and insertions after it.
  static std::map<zyn::ZynString, std::unique_ptr<AbstractType>> types = [] {
    // Each element type with its one format in use.
    std::map<zyn::ZynString, std::unique_ptr<AbstractType>> known;
    for (const zynhost::ElementTypeInfo& row : zynhost::elementTypes()) {
      const zyn::ZynString typeName(row.name);
      known[typeName] = std::make_unique<AbstractType>(
          typeName,
          std::vector<FormatEntry>{{AbstractType::kInUse, zynhost::formatOf(row.type), nullptr}});
    }
    return known;
  }();
  std::lock_guard lock(mutex);
  // For a new name operator[] inserts a null pointer, which the next step fills.
  std::unique_ptr<AbstractType>& type = types[name];
  if (!type) {
    type = std::make_unique<AbstractType>(name, std::vector<FormatEntry>{});
  }
  return type.get();
}

}  // namespace zynData
