/*
 * Rows are kept until print, which needs one pass to measure every column before a second can pad
 * them.
 */
#include "TextTable.h"

#include <algorithm>
#include <ostream>

namespace zynrun {

TextTable::TextTable(std::vector<std::string> header) { m_rows.push_back(std::move(header)); }

void TextTable::addRow(std::vector<std::string> row) { m_rows.push_back(std::move(row)); }

void TextTable::print(std::ostream& out) const {
  std::vector<std::size_t> widths;
  for (const auto& row : m_rows) {
    // Rows may differ in length; the longest sets the number of columns.
    widths.resize(std::max(widths.size(), row.size()));
    for (std::size_t c = 0; c < row.size(); ++c) {
      if (row[c].size() <= kMaxColumnWidth) {
        widths[c] = std::max(widths[c], row[c].size());
      }
    }
  }
  for (const auto& row : m_rows) {
    std::string line;
    for (std::size_t c = 0; c < row.size(); ++c) {
      line += row[c];
      if (c + 1 < row.size()) {
        // Taking the larger width keeps the subtraction from wrapping for an overlong cell, which
        // gets just the 2 spaces.
        line.append(std::max(widths[c], row[c].size()) - row[c].size() + 2, ' ');
      }
    }
    // For a line of spaces only, npos + 1 is 0 and the whole line is erased.
    line.erase(line.find_last_not_of(' ') + 1);
    out << line << '\n';
  }
}

}  // namespace zynrun
