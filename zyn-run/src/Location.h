// A place in a job file, such as key data.src.values[3] of examples/job.json, that an error
// message names.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "UserError.h"

namespace zynrun {

class Location {
 public:
  explicit Location(std::string file, std::string key = {});

  // The member name of the object here: "data" then "data.src".
  Location member(std::string_view name) const;
  // Element index of the array here: "ranges[2]".
  Location element(std::size_t index) const;

  const std::string& file() const { return m_file; }
  const std::string& key() const { return m_key; }
  // "FILE: KEY", or "FILE" at the top of the file.
  std::string text() const;
  // An error "FILE: KEY: what".
  UserError error(std::string_view what) const;

 private:
  std::string m_file;
  std::string m_key;
};

}  // namespace zynrun
