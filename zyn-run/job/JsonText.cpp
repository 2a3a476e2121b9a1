#include "JsonText.h"

#include <cmath>
#include <ostream>
#include <sstream>
#include <unordered_set>
#include <utility>
#include <vector>

#include "NumberText.h"
#include "Wording.h"

namespace zynrun {
namespace {

// Builds the document from the parser's events without recursion. Members are appended to
// their object directly: the object's own insert searches its members, which would make
// parsing quadratic in the number of keys; a set per open object finds repeated keys instead.
class DocumentBuilder final : public nlohmann::json_sax<Json> {
 public:
  explicit DocumentBuilder(const Location& at) : m_at(at) {}

  Json take() { return std::move(m_root); }

  bool null() override { return place(Json()); }
  bool boolean(bool value) override { return place(Json(value)); }
  bool number_integer(number_integer_t value) override { return place(Json(value)); }
  bool number_unsigned(number_unsigned_t value) override { return place(Json(value)); }
  bool number_float(number_float_t value, const string_t&) override { return place(Json(value)); }
  bool string(string_t& value) override { return place(Json(std::move(value))); }
  bool binary(binary_t& value) override { return place(Json::binary(std::move(value))); }

  bool start_object(std::size_t) override { return open(Json::object()); }
  bool key(string_t& name) override {
    Frame& frame = m_frames.back();
    if (!frame.keys.insert(name).second) {
      throw containerOfNext().member(name).error("key given twice in one object");
    }
    frame.key = std::move(name);
    return true;
  }
  bool end_object() override { return close(); }
  bool start_array(std::size_t) override { return open(Json::array()); }
  bool end_array() override { return close(); }

  bool parse_error(std::size_t, const std::string&,
                   const nlohmann::detail::exception& error) override {
    // The library's message starts with its own error code in brackets and may quote a long
    // stretch of the input after "last read: ".
    std::string message = error.what();
    const std::size_t start = message.find("] ");
    message = start == std::string::npos ? message : message.substr(start + 2);
    constexpr std::string_view kQuoted = "last read: ";
    const std::size_t quoted = message.find(kQuoted);
    if (quoted != std::string::npos) {
      message = message.substr(0, quoted + kQuoted.size()) +
                excerpt(std::string_view(message).substr(quoted + kQuoted.size()));
    }
    throw m_at.error("malformed JSON: " + message);
  }

 private:
  struct Frame {
    Json* container;
    std::unordered_set<std::string> keys;  // of an object, so far
    std::string key;                       // of the member being read
  };

  // Puts value where the document continues; returns where it went.
  Json* put(Json value) {
    if (m_frames.empty()) {
      m_root = std::move(value);
      return &m_root;
    }
    Frame& frame = m_frames.back();
    if (frame.container->is_array()) {
      auto& elements = frame.container->get_ref<Json::array_t&>();
      elements.push_back(std::move(value));
      return &elements.back();
    }
    appendMember(*frame.container, frame.key, std::move(value));
    return &frame.container->get_ref<Json::object_t&>().back().second;
  }

  bool place(Json value) {
    put(std::move(value));
    return true;
  }

  bool open(Json container) {
    if (m_frames.size() == kMaxJsonDepth) {
      throw placeIn(containerOfNext(), m_frames.back(), false)
          .error("values nested deeper than " + std::to_string(kMaxJsonDepth) + " levels");
    }
    Json* opened = put(std::move(container));
    m_frames.push_back({opened, {}, {}});
    return true;
  }

  bool close() {
    m_frames.pop_back();
    return true;
  }

  // The place in frame's container of its open member or element, or of the next one.
  static Location placeIn(const Location& at, const Frame& frame, bool isOpen) {
    const std::size_t size = frame.container->size();
    return frame.container->is_array() ? at.element(isOpen ? size - 1 : size)
                                       : at.member(frame.key);
  }

  // The place of the innermost open container.
  Location containerOfNext() const {
    Location at = m_at;
    for (std::size_t i = 0; i + 1 < m_frames.size(); ++i) {
      at = placeIn(at, m_frames[i], true);
    }
    return at;
  }

  Location m_at;
  Json m_root;
  std::vector<Frame> m_frames;
};

void writeNumber(std::ostream& out, double number) {
  // JSON readers take "-0" for the integer 0; "-0.0" keeps the sign.
  if (number == 0.0 && std::signbit(number)) {
    out << "-0.0";
  } else {
    out << (std::isfinite(number) ? realText(number) : '"' + realText(number) + '"');
  }
}

}  // namespace

// Writes text as a JSON string. Control characters (C0, DEL and C1) are escaped as \uXXXX, and
// each byte that is not part of well-formed UTF-8 as \udcXX, the lone low surrogate that
// Python's "surrogateescape" reads back to the same byte: any bytes, such as a file name, come
// through whole and printable.
void writeJsonString(std::ostream& out, std::string_view text) {
  static constexpr char kHex[] = "0123456789abcdef";
  const auto escape = [&out](unsigned code) {
    out << "\\u" << kHex[code >> 12] << kHex[(code >> 8) & 0xf] << kHex[(code >> 4) & 0xf]
        << kHex[code & 0xf];
  };
  out << '"';
  // Bytes that need no escape are written in runs, from plain up to at.
  std::size_t plain = 0;
  const auto flush = [&](std::size_t at) {
    out.write(text.data() + plain, static_cast<std::streamsize>(at - plain));
  };
  for (std::size_t at = 0; at < text.size();) {
    const char c = text[at];
    const auto byte = static_cast<unsigned char>(c);
    const std::size_t length = utf8SequenceLength(text.substr(at));
    if (length != 0 && !isControl(text.substr(at), length) && c != '"' && c != '\\') {
      at += length;
      continue;
    }
    flush(at);
    if (c == '"' || c == '\\') {
      out << '\\' << c;
    } else if (c == '\n' || c == '\t') {
      out << (c == '\n' ? "\\n" : "\\t");
    } else if (length == 0) {
      escape(0xdc00 | byte);
    } else {
      escape(length == 1 ? byte : static_cast<unsigned char>(text[at + 1]));
    }
    at += length == 0 ? 1 : length;
    plain = at;
  }
  flush(text.size());
  out << '"';
}

namespace {

// Writes value, or as much of it as fits: stops once full() is true. The recursion goes as deep
// as the value nests, which parseJson keeps shallow.
template <class Full>
void writeValue(std::ostream& out, const Json& value, const char* separator, const Full& full) {
  switch (value.type()) {
    case Json::value_t::object: {
      out << '{';
      const char* before = "";
      for (const auto& [key, member] : value.items()) {
        if (full()) {
          return;
        }
        out << before;
        writeJsonString(out, key);
        out << ':';
        writeValue(out, member, separator, full);
        before = separator;
      }
      out << '}';
      return;
    }
    case Json::value_t::array: {
      out << '[';
      const char* before = "";
      for (const Json& element : value) {
        if (full()) {
          return;
        }
        out << before;
        writeValue(out, element, separator, full);
        before = separator;
      }
      out << ']';
      return;
    }
    case Json::value_t::number_float:
      writeNumber(out, value.get<double>());
      return;
    case Json::value_t::string:
      writeJsonString(out, value.get_ref<const std::string&>());
      return;
    default:
      out << value.dump();
      return;
  }
}

}  // namespace

void appendMember(Json& object, std::string key, Json value) {
  auto& members = static_cast<Json::object_t::Container&>(object.get_ref<Json::object_t&>());
  members.emplace_back(std::move(key), std::move(value));
}

Json parseJson(std::string_view text, const Location& at) {
  DocumentBuilder builder(at);
  Json::sax_parse(text.begin(), text.end(), &builder);
  return builder.take();
}

void writeJson(std::ostream& out, const Json& value, const char* separator) {
  writeValue(out, value, separator, [] { return false; });
}

std::string jsonText(const Json& value, const char* separator) {
  std::ostringstream text;
  writeJson(text, value, separator);
  return text.str();
}

std::string jsonExcerpt(const Json& value) {
  std::ostringstream text;
  writeValue(text, value, ",",
             [&text] { return static_cast<std::size_t>(text.tellp()) > kExcerptBytes; });
  const std::string whole = text.str();
  return whole.size() <= kExcerptBytes ? printable(whole)
                                       : printable(leadingBytes(whole, kExcerptBytes)) + "...";
}

}  // namespace zynrun
