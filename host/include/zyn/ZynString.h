// The host's string class.
#pragma once

#include <string>

namespace zyn {

using ZynString = std::string;

}  // namespace zyn
