// The JSON values that zyn-run reads and prints (objects keep their members in order): a strict
// reader of job documents, compact one-line printing in which every double is in its shortest
// round-trip form, and short excerpts of values for messages.
#pragma once

#include <cstddef>
#include <iosfwd>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>

#include "Location.h"

namespace zynrun {

using Json = nlohmann::ordered_json;

// Jobs nest a few levels deep; anything deeper is a mistake, and the limit keeps every
// recursive walk over a document shallow.
inline constexpr std::size_t kMaxJsonDepth = 64;

// Reads the document text in time linear in its size. An object that gives a key twice, values
// nested deeper than kMaxJsonDepth and malformed JSON are errors: throws a UserError at the
// place of the mistake, at being the document's place.
Json parseJson(std::string_view text, const Location& at);

// Appends a member that the caller knows is new to object, in time independent of its size:
// the object's own insert searches its members first, which makes filling one quadratic.
void appendMember(Json& object, std::string key, Json value);

// Writes value on one line, without a line break, with separator between the members of
// objects and the elements of arrays. A double that is not finite is written as the string
// "nan", "inf" or "-inf", and negative zero as -0.0. Strings are written whatever bytes they
// hold: control characters as \uXXXX and bytes that are not well-formed UTF-8 as \udcXX (as
// Python's "surrogateescape" does), so that a name or path comes through whole and printable.
void writeJson(std::ostream& out, const Json& value, const char* separator = ",");
std::string jsonText(const Json& value, const char* separator = ",");
// Writes text as writeJson writes a string.
void writeJsonString(std::ostream& out, std::string_view text);
// The start of jsonText(value), printable and cut to a few dozen bytes ("..." when cut); it
// costs no more than the excerpt, however large the value.
std::string jsonExcerpt(const Json& value);

}  // namespace zynrun
