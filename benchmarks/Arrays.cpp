/*
 * Creates the benchmark arrays on demand and hands out references to them. Each accessor looks in
 * a static map, builds the set if its slot is still empty, and returns the same object from then
 * on. Nothing removes an entry, so the references stay valid until exit. The maps have no lock, so
 * calls must not overlap.
 */
#include "Arrays.h"

#include <map>
#include <memory>
#include <utility>

namespace zynbench {
namespace {

constexpr Vec3 kSource = {1.0, 2.0, 3.0, 4.0};
constexpr Matrix3x3 kMatrix = {
    {{1.0, 0.5, 0.25, 9.0}, {0.5, 1.0, 0.5, 9.0}, {0.25, 0.5, 1.0, 9.0}}};

// Each Arrays type gets its own map, because every instantiation has its own static.
template <class Arrays>
Arrays& cached(unsigned n) {
  static std::map<unsigned, std::unique_ptr<Arrays>> made;
  // For a new n, operator[] inserts a null pointer, which the test below replaces.
  std::unique_ptr<Arrays>& slot = made[n];
  if (slot == nullptr) {
    slot = std::make_unique<Arrays>(n);
  }
  return *slot;
}

}  // namespace

RealArrays::RealArrays(unsigned n, std::size_t shift)
    : source(n, 1.0, shift), target(n, 0.0, shift) {}
Vec3Arrays::Vec3Arrays(unsigned n) : source(n, kSource), target(n, Vec3{}) {}
PerElementArrays::PerElementArrays(unsigned n)
    : factor(n, kFactor), source(n, kSource), target(n, Vec3{}) {}
MatrixArrays::MatrixArrays(unsigned n)
    : factor(n, kMatrix), source(n, kSource), target(n, Vec3{}) {}

RealArrays& realArrays(unsigned n, std::size_t shift) {
  static std::map<std::pair<unsigned, std::size_t>, std::unique_ptr<RealArrays>> made;
  std::unique_ptr<RealArrays>& slot = made[{n, shift}];
  if (slot == nullptr) {
    slot = std::make_unique<RealArrays>(n, shift);
  }
  return *slot;
}
Vec3Arrays& vec3Arrays(unsigned n) { return cached<Vec3Arrays>(n); }
PerElementArrays& perElementArrays(unsigned n) { return cached<PerElementArrays>(n); }
MatrixArrays& matrixArrays(unsigned n) { return cached<MatrixArrays>(n); }

}  // namespace zynbench
