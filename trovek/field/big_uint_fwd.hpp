// Forward declaration of BigUint (trovek/field/big_uint.hpp) for headers that
// only name it in declarations.
#pragma once

namespace trovek::field {
class BigUint;
}  // namespace trovek::field
