/*
 * Parses the text of a binding from left to right, the name, then the bracketed index, then the
 * component, and returns as soon as the text ends at a valid point. Text without a leading '@'
 * yields none, so the caller can take it as a literal.
 */
#include "BufferReference.h"

#include <charconv>

#include "Wording.h"

namespace zynrun {
namespace {

constexpr std::string_view kComponents = "xyzw";

}  // namespace

std::optional<BufferReference> parseBufferReference(std::string_view text, const Location& at) {
  if (!text.starts_with('@')) {
    return std::nullopt;
  }
  auto malformed = [&] {
    return at.error(inQuotes(text) +
                    " is not \"@NAME\", \"@NAME[i]\" or \"@NAME[i].x\" (.y, .z, .w)");
  };
  const std::size_t open = text.find('[');
  // Without a bracket the count is huge and substr stops at the end of the text. "@" and "@[0]"
  // both give an empty name.
  BufferReference reference{std::string(text.substr(1, open - 1)), std::nullopt, std::nullopt};
  if (reference.buffer.empty()) {
    throw malformed();
  }
  if (open == std::string_view::npos) {
    return reference;
  }
  const std::size_t close = text.find(']', open);
  if (close == std::string_view::npos) {
    throw malformed();
  }
  std::uint64_t index = 0;
  const char* first = text.data() + open + 1;
  const char* last = text.data() + close;
  const auto [end, error] = std::from_chars(first, last, index);
  // Syntax is judged before range: from_chars consumes every digit even when the value overflows,
  // so an overlong number passes here and gets the error below, while "[]", "[-1]" and "[2x]" are
  // malformed.
  if (end != last || first == last) {
    throw malformed();
  }
  if (error == std::errc::result_out_of_range) {
    throw at.error("index in " + inQuotes(text) + " is too large");
  }
  reference.index = index;
  const std::string_view rest = text.substr(close + 1);
  if (rest.empty()) {
    return reference;
  }
  if (rest.size() != 2 || rest[0] != '.' || kComponents.find(rest[1]) == std::string_view::npos) {
    throw malformed();
  }
  reference.component = static_cast<unsigned>(kComponents.find(rest[1]));
  return reference;
}

}  // namespace zynrun
