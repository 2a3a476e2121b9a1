/*
 * Converts single elements between JSON and their storage bytes, in both directions. readElement
 * chooses by type and builds the element from readReal, readUInt or padded rows in a local value,
 * which it copies to the destination only once the whole element has been read. Errors carry the
 * Location of the innermost value that failed. elementJson goes the other way and keeps the fourth
 * doubles that short input leaves at 0.
 */
#include "ElementJson.h"

#include <cmath>
#include <cstring>
#include <limits>

#include "NumberText.h"
#include "Wording.h"

namespace zynrun {
namespace {

constexpr std::size_t kVec3Doubles = 4;
constexpr std::size_t kMatrixRows = 3;

// A string is quoted whole, so that a misspelt word such as "Nan" shows as it was written; other
// values are excerpted.
std::string jsonKind(const Json& value) {
  return value.is_string() ? inQuotes(value.get_ref<const std::string&>()) : jsonExcerpt(value);
}

// Reads an array of 3 or 4 Reals into four doubles; a missing fourth is 0.
void readPaddedRow(const Json& value, double* row, const Location& at, const char* expected) {
  // The size is checked before any component is read, so [1, 2] is refused as a whole, while [1,
  // 2, "x"] fails at element 2.
  if (!value.is_array() || (value.size() != 3 && value.size() != 4)) {
    throw at.error(std::string("expected ") + expected + ", got " + jsonKind(value));
  }
  for (std::size_t c = 0; c < kVec3Doubles; ++c) {
    // [1, 2, 3] gives 1, 2, 3, 0: at c = 3 the size test fails, and value[3] is not touched.
    row[c] = c < value.size() ? readReal(value[c], at.element(c)) : 0.0;
  }
}

}  // namespace

double readReal(const Json& value, const Location& at) {
  // Integers count as numbers too, so 3 reads as 3.0; one beyond 2^53 may be rounded.
  if (value.is_number()) {
    return value.get<double>();
  }
  if (value.is_string()) {
    if (const auto word = realFromWord(value.get<std::string>())) {
      return *word;
    }
  }
  throw at.error("expected a Real (a number, \"nan\", \"inf\" or \"-inf\"), got " +
                 jsonKind(value));
}

std::uint32_t readUInt(const Json& value, const Location& at) {
  constexpr auto kMax = std::numeric_limits<std::uint32_t>::max();
  const std::string range = "from 0 to " + std::to_string(kMax);
  // JSON gives integers with a sign (-0, -5) and without one (0, 5): the value decides.
  if (value.is_number_unsigned() && value.get<std::uint64_t>() <= kMax) {
    return static_cast<std::uint32_t>(value.get<std::uint64_t>());
  }
  // A signed integer is compared as int64 before it is narrowed, so -5 falls through to the range
  // error instead of wrapping to 4294967291.
  if (value.is_number_integer() && !value.is_number_unsigned() && value.get<std::int64_t>() >= 0 &&
      value.get<std::int64_t>() <= std::int64_t{kMax}) {
    return static_cast<std::uint32_t>(value.get<std::int64_t>());
  }
  // A whole number outside the range, including a float such as 1e10 or -1.0.
  const double number = value.is_number() ? value.get<double>() : 0.0;
  // This only chooses the message. An integer that gets here failed both range checks; of the
  // floats, 1e10 counts as out of range, while 1.5 and 5.0 get the general error below, since a
  // UInt must be written as an integer.
  const bool outside =
      value.is_number_integer() ||
      (value.is_number_float() && std::trunc(number) == number && (number < 0 || number > kMax));
  if (outside) {
    throw at.error("integer " + jsonExcerpt(value) + " is out of the UInt range, " + range);
  }
  throw at.error("expected a UInt, an integer " + range + ", got " + jsonKind(value));
}

void readElement(const Json& value, ElementType type, std::byte* element, const Location& at) {
  switch (type) {
    case ElementType::Real: {
      const double real = readReal(value, at);
      // memcpy, because element is a byte pointer that need not be aligned for a double.
      std::memcpy(element, &real, sizeof real);
      return;
    }
    case ElementType::UInt: {
      const std::uint32_t integer = readUInt(value, at);
      std::memcpy(element, &integer, sizeof integer);
      return;
    }
    case ElementType::Vec3: {
      double vector[kVec3Doubles];
      readPaddedRow(value, vector, at, "a Vec3 [x, y, z] or [x, y, z, w]");
      std::memcpy(element, vector, sizeof vector);
      return;
    }
    case ElementType::Matrix3x3: {
      if (!value.is_array() || value.size() != kMatrixRows) {
        throw at.error("expected a Matrix3x3 (three rows of 3 or 4 numbers), got " +
                       jsonKind(value));
      }
      double matrix[kMatrixRows][kVec3Doubles];
      for (std::size_t r = 0; r < kMatrixRows; ++r) {
        readPaddedRow(value[r], matrix[r], at.element(r), "a row of 3 or 4 numbers");
      }
      // The rows lie one after another without gaps, so a single copy stores all 96 bytes.
      std::memcpy(element, matrix, sizeof matrix);
      return;
    }
  }
}

Json elementJson(ElementType type, const std::byte* element) {
  auto doubleAt = [element](std::size_t index) {
    double value;
    std::memcpy(&value, element + index * sizeof(double), sizeof value);
    return Json(value);
  };
  switch (type) {
    case ElementType::Real:
      return doubleAt(0);
    case ElementType::UInt: {
      std::uint32_t integer;
      std::memcpy(&integer, element, sizeof integer);
      return Json(integer);
    }
    case ElementType::Vec3: {
      Json vector = Json::array();
      for (std::size_t c = 0; c < kVec3Doubles; ++c) {
        vector.push_back(doubleAt(c));
      }
      return vector;
    }
    case ElementType::Matrix3x3: {
      Json rows = Json::array();
      for (std::size_t r = 0; r < kMatrixRows; ++r) {
        Json row = Json::array();
        for (std::size_t c = 0; c < kVec3Doubles; ++c) {
          // Rows are four doubles apart in storage: row 2, column 1 is double 9, at byte 72.
          row.push_back(doubleAt(r * kVec3Doubles + c));
        }
        rows.push_back(row);
      }
      return rows;
    }
  }
  return Json();
}

}  // namespace zynrun
