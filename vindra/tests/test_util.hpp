// Random field and extension values for the tests.
#pragma once

#include "trovek/field/goldilocks_field.hpp"
#include "trovek/field/quadratic_extension.hpp"

namespace vindra::testing {

inline trovek::field::QuadraticExtension random_ext() {
    const auto r = trovek::field::GoldilocksField::rand_vec(2);
    return {r[0], r[1]};
}

}  // namespace vindra::testing
