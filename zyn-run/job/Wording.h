// Small pieces of the wording of messages and summaries.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace zynrun {

// Values and names echoed in messages are cut to this many bytes, paths to the larger limit.
inline constexpr std::size_t kExcerptBytes = 48;
inline constexpr std::size_t kPathExcerptBytes = 512;

// The length of the well-formed UTF-8 sequence that starts text, or 0 when text starts with a
// byte that begins none (a stray continuation byte, an overlong form, a surrogate, a code point
// past U+10FFFF or a cut sequence).
inline std::size_t utf8SequenceLength(std::string_view text) {
  const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
  const unsigned first = byte(0);
  const std::size_t length = first < 0x80                     ? 1
                             : first >= 0xc2 && first <= 0xdf ? 2
                             : first >= 0xe0 && first <= 0xef ? 3
                             : first >= 0xf0 && first <= 0xf4 ? 4
                                                              : 0;
  if (length == 0 || text.size() < length) {
    return 0;
  }
  for (std::size_t i = 1; i < length; ++i) {
    if ((byte(i) & 0xc0) != 0x80) {
      return 0;
    }
  }
  // The second byte's range excludes overlong forms, surrogates and code points past U+10FFFF.
  const unsigned second = length > 1 ? byte(1) : 0;
  const bool inRange = (first != 0xe0 || second >= 0xa0) && (first != 0xed || second < 0xa0) &&
                       (first != 0xf0 || second >= 0x90) && (first != 0xf4 || second < 0x90);
  return inRange ? length : 0;
}

// Whether the sequence of length bytes that starts text (as utf8SequenceLength gives it) is a
// control character: C0, DEL or a C1 control (U+0080 to U+009F).
inline bool isControl(std::string_view text, std::size_t length) {
  const auto first = static_cast<unsigned char>(text[0]);
  return (length == 1 && (first < 0x20 || first == 0x7f)) ||
         (length == 2 && first == 0xc2 && static_cast<unsigned char>(text[1]) < 0xa0);
}

// text with each control character written as an escape (\r, \n, \t, \0, \x1b, and the C1
// controls U+0080 to U+009F as their two bytes, \xc2\x9b), and each byte that is not part of
// well-formed UTF-8 as \xNN, so that a message or summary stays on one line, a NUL byte does not
// end it and nothing in it reaches a terminal as a command.
inline std::string printable(std::string_view text) {
  static constexpr char kHex[] = "0123456789abcdef";
  const auto escape = [](std::string& shown, unsigned char byte) {
    shown.append("\\x").append(1, kHex[byte >> 4]).append(1, kHex[byte & 0xf]);
  };
  std::string shown;
  shown.reserve(text.size());
  for (std::size_t at = 0; at < text.size();) {
    const std::string_view rest = text.substr(at);
    const char c = rest[0];
    const std::size_t length = utf8SequenceLength(rest);
    if (length != 0 && !isControl(rest, length)) {
      shown.append(rest.substr(0, length));
    } else if (c == '\n' || c == '\r' || c == '\t' || c == '\0') {
      shown.append(c == '\n' ? "\\n" : c == '\r' ? "\\r" : c == '\t' ? "\\t" : "\\0");
    } else if (length == 2) {
      escape(shown, static_cast<unsigned char>(rest[0]));
      escape(shown, static_cast<unsigned char>(rest[1]));
    } else {
      escape(shown, static_cast<unsigned char>(c));
    }
    at += length == 0 ? 1 : length;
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
