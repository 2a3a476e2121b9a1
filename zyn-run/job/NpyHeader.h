// The header of a NumPy .npy file: the Python dictionary literal that gives the dtype, the
// order and the shape, as in {'descr': '<f8', 'fortran_order': False, 'shape': (5, 4), }.
#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "Wording.h"

namespace zynrun {

// What is wrong with a .npy file, without the file's name. The message keeps no control
// character, so that a NUL byte in a dtype does not end it.
class NpyError : public std::runtime_error {
 public:
  explicit NpyError(std::string_view message) : std::runtime_error(printable(message)) {}
};

struct NpyHeader {
  std::string descr;
  bool fortranOrder = false;
  std::vector<std::uint64_t> shape;
};

// Reads the dictionary: exactly the keys descr, fortran_order and shape, in any order, then
// only white space. Throws NpyError.
NpyHeader parseNpyHeader(std::string_view text);
// The dictionary as NumPy writes it, without padding.
std::string npyHeaderText(const NpyHeader& header);
// "(5,)" or "(5, 4)".
std::string shapeText(const std::vector<std::uint64_t>& shape);

}  // namespace zynrun
