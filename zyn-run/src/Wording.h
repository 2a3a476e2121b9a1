// Small pieces of the wording of messages and summaries.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace zynrun {

// The text in double quotes, for names inside messages.
inline std::string inQuotes(std::string_view text) {
  std::string quoted = "\"";
  quoted.append(text).push_back('"');
  return quoted;
}

// "1 element", "5 elements".
inline std::string plural(std::size_t count, std::string_view noun) {
  std::string text = std::to_string(count);
  text.append(" ").append(noun);
  return count == 1 ? text : text + "s";
}

}  // namespace zynrun
