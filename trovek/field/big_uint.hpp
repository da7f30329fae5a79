// Arbitrary-precision unsigned integer for field orders (p, p^2) and the
// coset counts derived from them.
#pragma once

#include <boost/multiprecision/cpp_int.hpp>

namespace trovek::field {

// Only non-negative values are ever stored in it.
using BigUint = boost::multiprecision::cpp_int;

}  // namespace trovek::field
