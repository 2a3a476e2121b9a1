// A place in a job file, such as key data.src.values[3] of examples/job.json, that an error
// message names. Places are cheap to make (no text is built until an error needs it), so a
// reader may make one for every element it reads.
#pragma once

#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "UserError.h"

namespace zynrun {

class Location {
 public:
  explicit Location(std::string file, std::string_view key = {});

  // The member name of the object here: "data" then "data.src". Long names are kept as an
  // excerpt.
  Location member(std::string_view name) const;
  // Element index of the array here: "ranges[2]".
  Location element(std::size_t index) const;

  const std::string& file() const { return *m_file; }
  // "data.src.values[3]", or empty at the top of the file.
  std::string key() const;
  // "FILE: KEY", or "FILE" at the top of the file.
  std::string text() const;
  // An error "FILE: KEY: what".
  UserError error(std::string_view what) const;

 private:
  // One step from the place before it: a member name or an element index.
  struct Step {
    std::shared_ptr<const Step> before;
    std::string name;
    std::optional<std::size_t> index;
  };

  Location(std::shared_ptr<const std::string> file, std::shared_ptr<const Step> last,
           std::optional<std::size_t> index = std::nullopt);
  // The steps with the trailing index among them.
  std::shared_ptr<const Step> steps() const;

  std::shared_ptr<const std::string> m_file;
  std::shared_ptr<const Step> m_last;
  // An element index after m_last, kept apart so that places of elements allocate nothing.
  std::optional<std::size_t> m_index;
};

}  // namespace zynrun
