/*
 * Reads the dictionary of a .npy header into an NpyHeader and writes one back as text. The parser
 * goes over the text once: a single offset moves forward past each token, and whatever does not
 * fit throws an NpyError through fail. What npyHeaderText and shapeText write can be read back by
 * the parser as long as descr holds no single quote, since neither side knows escapes.
 */
#include "NpyHeader.h"

#include <cctype>
#include <charconv>
#include <set>

namespace zynrun {
namespace {

// A strict reader of the small subset of Python literals that .npy headers use.
class HeaderParser {
 public:
  // Keeps a view and copies nothing, so the text must outlive the parser.
  explicit HeaderParser(std::string_view text) : m_text(text) {}

  NpyHeader parse() {
    NpyHeader header;
    std::set<std::string> seen;
    expect('{');
    while (!skipTo('}')) {
      const std::string key = quotedString();
      // Checked before the value is read, so a second 'shape' fails instead of replacing the
      // first.
      if (!seen.insert(key).second) {
        fail("key '" + excerpt(key) + "' given twice");
      }
      expect(':');
      if (key == "descr") {
        header.descr = quotedString();
      } else if (key == "fortran_order") {
        header.fortranOrder = boolean();
      } else if (key == "shape") {
        header.shape = shape();
      } else {
        fail("unknown key '" + excerpt(key) + "'");
      }
      // A value is followed by the closing brace or a comma. The loop then looks for the brace
      // again, which is why a trailing comma, as in "'shape': (5, 4), }", is accepted while "{,}"
      // is not.
      if (!skipTo('}')) {
        expect(',');
      }
    }
    ++m_at;
    skipSpace();
    if (m_at != m_text.size()) {
      fail("text after the dictionary");
    }
    // Unknown and repeated keys have thrown by now, so three keys seen can only be the three
    // required ones.
    if (seen.size() != 3) {
      fail("needs the keys 'descr', 'fortran_order' and 'shape'");
    }
    return header;
  }

 private:
  [[noreturn]] void fail(const std::string& what) const { throw NpyError("bad header: " + what); }

  void skipSpace() {
    while (m_at < m_text.size() && std::isspace(static_cast<unsigned char>(m_text[m_at]))) {
      ++m_at;
    }
  }

  // Skips white space; true when the next character is closing.
  bool skipTo(char closing) {
    skipSpace();
    if (m_at == m_text.size()) {
      fail("ends early");
    }
    return m_text[m_at] == closing;
  }

  void expect(char wanted) {
    skipSpace();
    if (m_at == m_text.size() || m_text[m_at] != wanted) {
      fail(std::string("expected '") + wanted + "'");
    }
    ++m_at;
  }

  std::string quotedString() {
    skipSpace();
    // At the end of the text the NUL fails the quote test below, so nothing past the end is read.
    const char quote = m_at < m_text.size() ? m_text[m_at] : '\0';
    if (quote != '\'' && quote != '"') {
      fail("expected a quoted string");
    }
    // The string ends at the next quote of the kind that opened it. A backslash is an ordinary
    // character, and the other kind of quote may stand inside.
    const std::size_t end = m_text.find(quote, m_at + 1);
    if (end == std::string_view::npos) {
      fail("unterminated string");
    }
    std::string value(m_text.substr(m_at + 1, end - m_at - 1));
    m_at = end + 1;
    return value;
  }

  bool boolean() {
    skipSpace();
    for (const auto& [word, value] : {std::pair{"True", true}, std::pair{"False", false}}) {
      // Matches a prefix only: "Truex" yields true here, and the caller then fails on the "x",
      // where it wants a comma or brace.
      if (m_text.substr(m_at).starts_with(word)) {
        m_at += std::string_view(word).size();
        return value;
      }
    }
    fail("expected True or False");
  }

  std::vector<std::uint64_t> shape() {
    std::vector<std::uint64_t> dimensions;
    expect('(');
    while (!skipTo(')')) {
      std::uint64_t dimension = 0;
      const char* first = m_text.data() + m_at;
      const char* last = m_text.data() + m_text.size();
      // std::from_chars takes neither a sign nor white space for an unsigned type and reports a
      // number past 64 bits, so "-1" and an overflowing dimension both fail. "()" gives no
      // dimensions, and "(5)" is read like "(5,)".
      const auto [end, error] = std::from_chars(first, last, dimension);
      if (error != std::errc() || end == first) {
        fail("expected a dimension in the shape");
      }
      m_at += static_cast<std::size_t>(end - first);
      dimensions.push_back(dimension);
      if (!skipTo(')')) {
        expect(',');
      }
    }
    ++m_at;
    return dimensions;
  }

  std::string_view m_text;
  std::size_t m_at = 0;
};

}  // namespace

NpyHeader parseNpyHeader(std::string_view text) { return HeaderParser(text).parse(); }

std::string shapeText(const std::vector<std::uint64_t>& shape) {
  std::string text = "(";
  for (std::size_t i = 0; i < shape.size(); ++i) {
    text += (i == 0 ? "" : ", ") + std::to_string(shape[i]);
  }
  // Python needs the comma to tell a tuple of one from a number in parentheses; no dimensions give
  // "()".
  return text + (shape.size() == 1 ? ",)" : ")");
}

std::string npyHeaderText(const NpyHeader& header) {
  return "{'descr': '" + header.descr +
         "', 'fortran_order': " + (header.fortranOrder ? "True" : "False") +
         ", 'shape': " + shapeText(header.shape) + ", }";
}

}  // namespace zynrun
