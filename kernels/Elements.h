// The element types of the kernels' parameters, named as the host's data types are: a slot of
// Vec3 elements gets the format "Vec3".
#pragma once

#include "zyn/Matrix3x3.h"
#include "zyn/Vec3.h"

namespace axpy {

using Real = double;
using UInt = unsigned int;
// x, y, z and a fourth double that no kernel reads or writes.
using Vec3 = zyn::Vec3T<double>;
// Three rows of x, y, z and a fourth double that no kernel reads.
using Matrix3x3 = zyn::Matrix3x3T<double>;

}  // namespace axpy
