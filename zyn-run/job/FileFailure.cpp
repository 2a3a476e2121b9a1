#include "FileFailure.h"

#include <cerrno>
#include <cstring>
#include <stdexcept>
#include <string>

namespace zynrun {
namespace {

struct Cause {
  int error;
  FileFailure failure;
};

constexpr Cause kCauses[] = {
    // Out of room or a failing device: the job was sound, the system could not keep it.
    {ENOSPC, FileFailure::WriteFailed},
    {EDQUOT, FileFailure::WriteFailed},
    {EIO, FileFailure::WriteFailed},
    {EMFILE, FileFailure::WriteFailed},
    {ENFILE, FileFailure::WriteFailed},
    {ENOMEM, FileFailure::WriteFailed},
    // A destination the job names badly or may not write.
    {EACCES, FileFailure::Refused},
    {EPERM, FileFailure::Refused},
    {EROFS, FileFailure::Refused},
    {ENOENT, FileFailure::Refused},
    {ENOTDIR, FileFailure::Refused},
    {EISDIR, FileFailure::Refused},
    {ELOOP, FileFailure::Refused},
    {ENAMETOOLONG, FileFailure::Refused},
};

}  // namespace

FileFailure fileFailureOf(int error) {
  for (const Cause& cause : kCauses) {
    if (cause.error == error) {
      return cause.failure;
    }
  }
  return FileFailure::WriteFailed;
}

void throwFileFailure(const Location& at, std::string_view what, int error) {
  const UserError message = at.error(std::string(what) + ": " + std::strerror(error));
  if (fileFailureOf(error) == FileFailure::Refused) {
    throw message;
  }
  throw std::runtime_error(message.what());
}

}  // namespace zynrun
