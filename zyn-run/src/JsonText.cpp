/*
 * Prints a Json value by walking it recursively, passing the separator down to nested objects and
 * arrays. Doubles get their own formatting, while integers, strings, booleans and null go through
 * the library's dump.
 */
#include "JsonText.h"

#include <cmath>
#include <ostream>
#include <sstream>

#include "NumberText.h"

namespace zynrun {

void writeJson(std::ostream& out, const Json& value, const char* separator) {
  switch (value.type()) {
    case Json::value_t::object: {
      out << '{';
      // Empty before the first member and the separator from then on, so {"a":1,"b":2} has no
      // comma at either end.
      const char* before = "";
      for (const auto& [key, member] : value.items()) {
        // Going through a Json string quotes the key and escapes what JSON requires.
        out << before << Json(key).dump() << ':';
        writeJson(out, member, separator);
        before = separator;
      }
      out << '}';
      return;
    }
    case Json::value_t::array: {
      out << '[';
      const char* before = "";
      for (const Json& element : value) {
        out << before;
        writeJson(out, element, separator);
        before = separator;
      }
      out << ']';
      return;
    }
    case Json::value_t::number_float: {
      // JSON readers take "-0" for the integer 0; "-0.0" keeps the sign.
      const double number = value.get<double>();
      if (number == 0.0 && std::signbit(number)) {
        out << "-0.0";
      } else {
        // JSON has no number for nan or the infinities, and dump would print them as null; as
        // quoted strings they stay distinct.
        out << (std::isfinite(number) ? realText(number) : Json(realText(number)).dump());
      }
      return;
    }
    default:
      out << value.dump();
      return;
  }
}

std::string jsonText(const Json& value, const char* separator) {
  std::ostringstream text;
  writeJson(text, value, separator);
  return text.str();
}

}  // namespace zynrun
