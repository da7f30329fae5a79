// The vanishing polynomial Z_H(X) = X^n - 1 of the subgroup of size n = 2^n_log
// on the low-degree-extension coset g * K, |K| = n * 2^rate_bits, g = COSET_SHIFT.
//
// (g w^i)^n = g^n v^i with v a primitive 2^rate_bits-th root of unity, so only
// 2^rate_bits distinct values occur: the value at coset point i is
// evals[i mod rate], its inverse inverses[i mod rate].
#pragma once

#include <cstddef>
#include <vector>

#include "trovek/field/goldilocks_field.hpp"

namespace trovek::field {

class ZeroPolyOnCoset {
public:
    // rate_bits > 32 is the failure "assertion failed: n_log <= Self::TWO_ADICITY".
    ZeroPolyOnCoset(std::size_t n_log, std::size_t rate_bits);

    GoldilocksField n;                    // the element 2^n_log
    std::size_t rate;                     // 2^rate_bits
    std::vector<GoldilocksField> evals;     // g^n v^i - 1, i < rate
    std::vector<GoldilocksField> inverses;  // their inverses

    GoldilocksField eval(std::size_t i) const { return evals[i % rate]; }
    GoldilocksField eval_inverse(std::size_t i) const { return inverses[i % rate]; }

    // L_0(x) = Z_H(x) / (n (x - 1)) at the i-th coset point x; x = 1 is the
    // failure "Tried to invert zero".
    GoldilocksField eval_l_0(std::size_t i, GoldilocksField x) const;
};

}  // namespace trovek::field
