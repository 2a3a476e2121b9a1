// Small pieces of the wording of messages and summaries.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace zynrun {

// Values and names echoed in messages are cut to this many bytes, paths to the larger limit.
inline constexpr std::size_t kExcerptBytes = 48;
inline constexpr std::size_t kPathExcerptBytes = 512;

// text with each control character written as an escape (\r, \n, \t, \0, \x1b), so that a
// message stays on one line and a NUL byte does not end it.
inline std::string printable(std::string_view text) {
  static constexpr char kHex[] = "0123456789abcdef";
  std::string shown;
  shown.reserve(text.size());
  for (const char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte >= 0x20 && byte != 0x7f) {
      shown.push_back(c);
    } else if (c == '\n' || c == '\r' || c == '\t' || c == '\0') {
      shown.append(c == '\n' ? "\\n" : c == '\r' ? "\\r" : c == '\t' ? "\\t" : "\\0");
    } else {
      shown.append("\\x").append(1, kHex[byte >> 4]).append(1, kHex[byte & 0xf]);
    }
  }
  return shown;
}

// The first bytes of text, at most limit, without splitting a UTF-8 sequence.
inline std::string_view leadingBytes(std::string_view text, std::size_t limit) {
  if (text.size() <= limit) {
    return text;
  }
  std::size_t cut = limit;
  while (cut > 0 && (static_cast<unsigned char>(text[cut]) & 0xc0) == 0x80) {
    --cut;
  }
  return text.substr(0, cut);
}

// The start of text, printable, with "... (N bytes)" when text is longer than limit.
inline std::string excerpt(std::string_view text, std::size_t limit = kExcerptBytes) {
  if (text.size() <= limit) {
    return printable(text);
  }
  return printable(leadingBytes(text, limit)) + "... (" + std::to_string(text.size()) + " bytes)";
}

// A path from a job, for messages.
inline std::string pathExcerpt(std::string_view path) { return excerpt(path, kPathExcerptBytes); }

// The excerpt of text in double quotes, for names inside messages.
inline std::string inQuotes(std::string_view text) {
  std::string quoted = "\"";
  quoted.append(excerpt(text)).push_back('"');
  return quoted;
}

// "1 element", "5 elements".
inline std::string plural(std::size_t count, std::string_view noun) {
  std::string text = std::to_string(count);
  text.append(" ").append(noun);
  return count == 1 ? text : text + "s";
}

}  // namespace zynrun
