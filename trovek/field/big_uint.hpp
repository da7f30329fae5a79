// Arbitrary-precision unsigned integer for field orders (p, p^2) and the
// coset counts derived from them.
//
// A class rather than an alias so that the field headers can forward-declare
// it: Boost.Multiprecision is heavy to parse and only the few places that do
// arithmetic on orders include this header.
#pragma once

#include <boost/multiprecision/cpp_int.hpp>

namespace trovek::field {

// Only non-negative values are ever stored in it.
class BigUint : public boost::multiprecision::cpp_int {
public:
    using boost::multiprecision::cpp_int::cpp_int;
    BigUint() = default;
    BigUint(const boost::multiprecision::cpp_int& v) : boost::multiprecision::cpp_int(v) {}
};

}  // namespace trovek::field
