// The JSON values that zyn-run reads and prints (objects keep their members in order), and
// compact one-line printing in which every double is in its shortest round-trip form.
#pragma once

#include <iosfwd>
#include <nlohmann/json.hpp>
#include <string>

namespace zynrun {

using Json = nlohmann::ordered_json;

// Writes value on one line, without a line break, with separator between the members of
// objects and the elements of arrays. A double that is not finite is written as the string
// "nan", "inf" or "-inf", and negative zero as -0.0.
void writeJson(std::ostream& out, const Json& value, const char* separator = ",");
std::string jsonText(const Json& value, const char* separator = ",");

}  // namespace zynrun
