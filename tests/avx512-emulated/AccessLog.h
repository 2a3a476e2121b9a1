// The record of the doubles that the emulated AVX-512 loads and stores touch, in the order they
// touch them, for the tests to check against the arrays a loop may touch.
#pragma once

#include <vector>

namespace zyntest {

struct Access {
  const double* address;
  bool write;
};

// The accesses since the last clear.
inline std::vector<Access>& accessLog() {
  static std::vector<Access> log;
  return log;
}

}  // namespace zyntest
