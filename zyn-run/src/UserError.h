// Mistakes in what the user gave zyn-run: the command line, a job or one of its files. Each is
// reported as one line, "zyn-run: WHERE: WHAT", and ends the program with exit status 2.
#pragma once

#include <stdexcept>
#include <string>
#include <string_view>

namespace zynrun {

inline constexpr int kExitBadInput = 2;

class UserError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// "WHERE: WHAT".
inline UserError errorAt(std::string_view where, std::string_view what) {
  return UserError(std::string(where) + ": " + std::string(what));
}

}  // namespace zynrun
