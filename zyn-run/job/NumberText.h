// Doubles as text: the shortest form that reads back as the same double, and the words
// "nan", "inf" and "-inf" that jobs and summaries use for the values that have no number.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace zynrun {

// Shortest round-trip text of a finite value; "nan", "inf" or "-inf" otherwise.
std::string realText(double value);
// The value that "nan", "inf" or "-inf" stands for, or none.
std::optional<double> realFromWord(std::string_view word);
// Three significant digits, for times and rates shown to people.
std::string roundedText(double value);

}  // namespace zynrun
