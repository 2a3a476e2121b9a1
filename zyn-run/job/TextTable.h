// A table printed with its columns aligned: two spaces between columns, no trailing spaces. A
// column is as wide as its widest cell up to kMaxColumnWidth; a wider cell is followed by the two
// spaces alone, so that one long name cannot pad every other row.
#pragma once

#include <cstddef>
#include <iosfwd>
#include <string>
#include <vector>

namespace zynrun {

inline constexpr std::size_t kMaxColumnWidth = 32;

class TextTable {
 public:
  explicit TextTable(std::vector<std::string> header);

  void addRow(std::vector<std::string> row);
  void print(std::ostream& out) const;

 private:
  std::vector<std::vector<std::string>> m_rows;
};

}  // namespace zynrun
