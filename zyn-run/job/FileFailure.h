// What a failed operation on an output's file says about the run, by its errno: a destination
// that the job names badly or may not write is a refusal (a UserError, exit status 2); a
// resource that ran out or an I/O failure is a failed write (a std::runtime_error, exit
// status 1). One table decides (FileFailure.cpp); an errno it does not list is a failed write.
#pragma once

#include <string_view>

#include "Location.h"

namespace zynrun {

enum class FileFailure { Refused, WriteFailed };

FileFailure fileFailureOf(int error);

// Throws "AT: WHAT: strerror(error)" as the table says.
[[noreturn]] void throwFileFailure(const Location& at, std::string_view what, int error);

}  // namespace zynrun
