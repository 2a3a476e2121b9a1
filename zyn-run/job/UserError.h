// Mistakes in what the user gave zyn-run: the command line, a job or one of its files. Each is
// reported as one line, "zyn-run: WHERE: WHAT", and ends the program with exit status 2.
#pragma once

#include <stdexcept>
#include <string>
#include <string_view>

#include "Wording.h"

namespace zynrun {

inline constexpr int kExitBadInput = 2;

// The message keeps no control character: whatever the user's input held, it prints on one line
// and in full.
class UserError : public std::runtime_error {
 public:
  explicit UserError(std::string_view message) : std::runtime_error(printable(message)) {}
};

// "WHERE: WHAT".
inline UserError errorAt(std::string_view where, std::string_view what) {
  return UserError(std::string(where) + ": " + std::string(what));
}

}  // namespace zynrun
