/*
 * Builds padded test arrays and checks results by bit pattern, so that signed zeros and NaN
 * payloads count. The padding functions put known values into the doubles that kernels should
 * leave alone, and expectVec3s later looks for those same values. The comparisons of plain doubles
 * share expectDoubles, which differs between them only in how it treats kAnyNaN.
 */
#include "TestValues.h"

#include <gtest/gtest.h>

#include <cmath>

#include "PluginTest.h"

namespace zyntest {
namespace {

void expectComponent(const char* component, std::size_t i, double actual, double expected) {
  EXPECT_EQ(bitsOf(actual), bitsOf(expected))
      << "element " << i << "." << component << " is " << actual << ", expected " << expected;
}

void expectDoubles(const std::vector<double>& actual, const std::vector<double>& expected,
                   bool anyNaNMatches) {
  // Returns from this helper alone on a mismatch; the calling test carries on.
  ASSERT_EQ(actual.size(), expected.size());
  for (std::size_t i = 0; i < actual.size(); ++i) {
    // Only the exact bits of kAnyNaN act as a wildcard. An expected NaN with another payload is
    // still compared bit for bit.
    if (anyNaNMatches && bitsOf(expected[i]) == bitsOf(kAnyNaN)) {
      EXPECT_TRUE(std::isnan(actual[i])) << "element " << i << " is " << actual[i];
    } else {
      EXPECT_EQ(bitsOf(actual[i]), bitsOf(expected[i]))
          << "element " << i << " is " << actual[i] << ", expected " << expected[i];
    }
  }
}

}  // namespace

std::vector<Vec3> paddedVec3s(const std::vector<XYZ>& elements) {
  std::vector<Vec3> storage;
  for (const XYZ& e : elements) {
    // The size before the push is the index of the new element, so element 0 gets
    // elementPadding(0), as expectVec3s expects.
    storage.push_back({e.x, e.y, e.z, elementPadding(storage.size())});
  }
  return storage;
}

std::vector<Vec3> quietPaddedVec3s(const std::vector<XYZ>& elements) {
  std::vector<Vec3> storage;
  for (const XYZ& e : elements) {
    storage.push_back({e.x, e.y, e.z, kSourcePadding});
  }
  return storage;
}

std::vector<Matrix3x3> paddedMatrices(const std::vector<Rows>& matrices) {
  std::vector<Matrix3x3> storage;
  for (const Rows& m : matrices) {
    storage.push_back({{{m.r0.x, m.r0.y, m.r0.z, kRowPadding},
                        {m.r1.x, m.r1.y, m.r1.z, kRowPadding},
                        {m.r2.x, m.r2.y, m.r2.z, kRowPadding}}});
  }
  return storage;
}

void expectVec3s(const std::vector<Vec3>& actual, const std::vector<XYZ>& expected) {
  ASSERT_EQ(actual.size(), expected.size());
  for (std::size_t i = 0; i < actual.size(); ++i) {
    expectComponent("x", i, actual[i].x, expected[i].x);
    expectComponent("y", i, actual[i].y, expected[i].y);
    expectComponent("z", i, actual[i].z, expected[i].z);
    // Finds a stray write to the padding even when x, y and z are right. The array therefore has
    // to come from paddedVec3s or be padded the same way.
    EXPECT_EQ(bitsOf(actual[i].w), bitsOf(elementPadding(i))) << "fourth double of element " << i;
  }
}

void expectBits(const std::vector<double>& actual, const std::vector<double>& expected) {
  expectDoubles(actual, expected, false);
}

void expectBitsOrAnyNaN(const std::vector<double>& actual, const std::vector<double>& expected) {
  expectDoubles(actual, expected, true);
}

}  // namespace zyntest
