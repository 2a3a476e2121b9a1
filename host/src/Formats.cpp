/*
 * Pairs each data type name with the C++ type that stores its elements, through one shared lookup
 * template.
 */
#include "zyn/Formats.h"

#include "zyn/Matrix3x3.h"
#include "zyn/Vec3.h"

namespace zyn {
namespace {

template <class Storage>
const zynData::AbstractFormat* formatOf(const char* typeName) {
  const zynData::AbstractType* type = zynData::getOrCreateType(ZynString(typeName));
  // No null check is needed: an unknown name yields a type without formats, so the search itself
  // returns null.
  return lookupFormat<Storage>(*type);
}

}  // namespace

const zynData::AbstractFormat* realFormat() { return formatOf<double>("Real"); }
const zynData::AbstractFormat* vec3Format() { return formatOf<Vec3T<double>>("Vec3"); }
const zynData::AbstractFormat* uintFormat() { return formatOf<unsigned int>("UInt"); }
const zynData::AbstractFormat* matrix3x3Format() {
  return formatOf<Matrix3x3T<double>>("Matrix3x3");
}

}  // namespace zyn
