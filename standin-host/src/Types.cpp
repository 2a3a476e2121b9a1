/*
 * Maps type names to type descriptions, creating them on demand. Four known names come with one
 * format each, giving storage type and element size; another name gets a type without formats. The
 * map owns the types and does not drop them, so returned pointers stay valid and repeated requests
 * agree.
 */
#include <map>
#include <memory>
#include <mutex>
#include <typeinfo>

#include "HookState.h"
#include "zyn/Matrix3x3.h"
#include "zyn/Vec3.h"
#include "zyn/zynData/AbstractType.h"

namespace zynData {
namespace {

// A type with one format in use, whose storage type is Storage.
template <class Storage>
std::unique_ptr<AbstractType> typeStoredAs(const char* name) {
  // One static per Storage, so it outlives the types that point to it; the name from the first
  // call for that Storage sticks.
  static const AbstractFormat format(name, typeid(Storage).name(), sizeof(Storage));
  return std::make_unique<AbstractType>(
      name, std::vector<FormatEntry>{{AbstractType::kInUse, &format, nullptr}});
}

}  // namespace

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
  if (zynhost::Observer* observer = zynhost::observer()) {
    observer->typeRequested(name);
  }
  // Comes before the lookup, so an injected failure leaves the map unchanged.
  zynhost::checkInjectedFailure(zynhost::Operation::GetOrCreateType);
  static std::mutex mutex;
  static std::map<zyn::ZynString, std::unique_ptr<AbstractType>> types = [] {
    std::map<zyn::ZynString, std::unique_ptr<AbstractType>> known;
    known["Real"] = typeStoredAs<double>("Real");
    known["Vec3"] = typeStoredAs<zyn::Vec3T<double>>("Vec3");
    known["UInt"] = typeStoredAs<unsigned int>("UInt");
    known["Matrix3x3"] = typeStoredAs<zyn::Matrix3x3T<double>>("Matrix3x3");
    return known;
  }();
  std::lock_guard lock(mutex);
  // Indexing inserts a null entry for a new name, which the next step fills; the lock covers both.
  std::unique_ptr<AbstractType>& type = types[name];
  if (!type) {
    type = std::make_unique<AbstractType>(name, std::vector<FormatEntry>{});
  }
  return type.get();
}

}  // namespace zynData
