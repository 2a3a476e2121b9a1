/*
 * Formats doubles with std::to_chars, which ignores the locale, after the values that are not
 * finite have been turned into fixed words. realFromWord takes exactly the words that realText
 * gives for them.
 */
#include "NumberText.h"

#include <array>
#include <charconv>
#include <cmath>
#include <limits>

namespace zynrun {

std::string realText(double value) {
  if (std::isnan(value)) {
    return "nan";
  }
  if (std::isinf(value)) {
    return value > 0 ? "inf" : "-inf";
  }
  // The longest shortest form, such as -2.2250738585072014e-308, has 24 characters, so it fits and
  // error needs no test.
  std::array<char, 32> text;
  const auto [end, error] = std::to_chars(text.data(), text.data() + text.size(), value);
  return std::string(text.data(), end);
}

std::optional<double> realFromWord(std::string_view word) {
  if (word == "nan") {
    return std::numeric_limits<double>::quiet_NaN();
  }
  if (word == "inf") {
    return std::numeric_limits<double>::infinity();
  }
  if (word == "-inf") {
    return -std::numeric_limits<double>::infinity();
  }
  return std::nullopt;
}

std::string roundedText(double value) {
  if (!std::isfinite(value)) {
    return realText(value);
  }
  std::array<char, 32> text;
  // 0.0123456 becomes "0.0123" and 1234567 becomes "1.23e+06".
  const auto [end, error] =
      std::to_chars(text.data(), text.data() + text.size(), value, std::chars_format::general, 3);
  return std::string(text.data(), end);
}

}  // namespace zynrun
