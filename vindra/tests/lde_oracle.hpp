// A plain low-degree extension of columns on COSET_SHIFT * <w_(n 2^rate)>,
// rows in natural order: the reference against which the quotient is tested
// without a Merkle commitment.
#pragma once

#include <cstddef>
#include <span>
#include <vector>

#include "trovek/field/polynomial.hpp"

namespace vindra::testing {

struct LdeOracle {
    std::vector<std::vector<trovek::field::GoldilocksField>> rows;
    std::vector<trovek::field::PolynomialCoeffs<trovek::field::GoldilocksField>> polynomials;

    LdeOracle(std::vector<trovek::field::PolynomialValues<trovek::field::GoldilocksField>> columns, std::size_t rate_bits) {
        using F = trovek::field::GoldilocksField;
        const std::size_t n = columns.at(0).len();
        rows.assign(n << rate_bits, std::vector<F>(columns.size()));
        for (std::size_t c = 0; c < columns.size(); ++c) {
            auto coeffs = std::move(columns[c]).ifft();
            const auto lde = coeffs.padded(n << rate_bits).coset_fft(F::coset_shift());
            for (std::size_t i = 0; i < lde.len(); ++i) rows[i][c] = lde.values[i];
            polynomials.push_back(std::move(coeffs));
        }
    }
    std::span<const trovek::field::GoldilocksField> get_lde_values(std::size_t index, std::size_t step) const {
        return rows.at(index * step);
    }
};

}  // namespace vindra::testing
