// Python values that look like numbers, vectors or arrays but would lose something if taken
// as one: complex numbers (their imaginary part), text and bytes (their characters), booleans
// and masked arrays (their mask). Binding refuses them with TypeError instead of guessing.
#pragma once

#include <pybind11/pybind11.h>

namespace zynpy {

// True for an np.ma.MaskedArray.
bool isMaskedArray(const pybind11::handle& value);

// What value is when it must not be read as a number ("a complex number"), else nullptr.
const char* refusedAsNumber(const pybind11::handle& value);

// What value is when it must not be read as a sequence of numbers ("bytes"), else nullptr.
const char* refusedAsSequence(const pybind11::handle& value);

}  // namespace zynpy
