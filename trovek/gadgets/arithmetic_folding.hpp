// The folding rules shared by `arithmetic` and `arithmetic_extension`: the
// cases that settle const_0 * m0 * m1 + const_1 * addend without a gate,
// written once over (value type V, handle type T): (GoldilocksField, Target)
// and (QuadraticExtension, ExtensionTarget). The order of the tests is part
// of the protocol (it decides which target a folded call returns).
#pragma once

#include <optional>

#include "trovek/field/goldilocks_field.hpp"

namespace trovek::gadgets::arithmetic_folding {

using field::GoldilocksField;

// const_of(t): the known constant of a handle, if any; make_constant(v):
// the constant handle of a value. zero is the zero handle.
template <class V, class T, class ConstOf, class MakeConstant>
std::optional<T> fold(GoldilocksField const_0, GoldilocksField const_1, const T& multiplicand_0,
                      const T& multiplicand_1, const T& addend, const T& zero, ConstOf const_of,
                      MakeConstant make_constant) {
    const std::optional<V> k0 = const_of(multiplicand_0);
    const std::optional<V> k1 = const_of(multiplicand_1);
    const std::optional<V> ka = const_of(addend);
    const bool first_zero = const_0.is_zero() || multiplicand_0 == zero || multiplicand_1 == zero;
    const bool second_zero = const_1.is_zero() || addend == zero;
    std::optional<V> first_term;
    if (first_zero) {
        first_term = V::zero();
    } else if (k0 && k1) {
        first_term = *k0 * *k1 * const_0;
    }
    std::optional<V> second_term;
    if (second_zero) {
        second_term = V::zero();
    } else if (ka) {
        second_term = *ka * const_1;
    }
    if (first_term && second_term) return make_constant(*first_term + *second_term);
    if (first_zero && const_1 == GoldilocksField::one()) return addend;
    if (second_zero) {
        if (k0 && *k0 * const_0 == V::one()) return multiplicand_1;
        if (k1 && *k1 * const_0 == V::one()) return multiplicand_0;
    }
    return std::nullopt;
}

}  // namespace trovek::gadgets::arithmetic_folding
