// The transcript-binding step of the STARK transcript, shared by the prover
// and any native replay of it: after the first alphas, draw
// ceil((2 C + 2 A) / 24) extension challenges, expand each into 25 successive
// fourth powers, slice the list into dummy local, next, auxiliary and
// auxiliary-next values (the last slice runs to the end; only its first H
// entries are read), draw a dummy point, evaluate every constraint there with
// the first alphas, and observe the accumulators (two limbs each, in order).
// Nothing of it is sent: both sides recompute it from their transcripts.
#pragma once

#include <cstddef>
#include <optional>
#include <span>
#include <vector>

#include "trovek/iop/challenger.hpp"
#include "vindra/lookup.hpp"
#include "vindra/prover_steps.hpp"
#include "vindra/stark.hpp"
#include "vindra/vanishing_poly.hpp"

namespace vindra::prover {

// num_aux = A, the number of auxiliary polynomials (0 without an auxiliary
// commitment); num_lookup_columns = H.
template <stark::Stark S, class H>
void bind_constraints_at_dummy_point(trovek::iop::challenger::Challenger<H>& challenger, const S& stark,
                                     std::size_t num_aux, std::span<const GoldilocksField> public_inputs,
                                     std::span<const lookup::Lookup> lookups,
                                     std::optional<std::span<const GoldilocksField>> lookup_challenges,
                                     std::span<const GoldilocksField> first_alphas, std::size_t degree_bits,
                                     std::size_t num_lookup_columns) {
    using FE = QuadraticExtension;
    constexpr std::size_t COLUMNS = S::COLUMNS;
    const auto seeds = challenger.get_n_extension_challenges(num_dummy_challenges(2 * COLUMNS + 2 * num_aux));
    const auto values = expand_dummy_challenges(seeds, DUMMY_EXPONENT, DUMMY_POWERS);
    const std::span<const FE> all(values);
    vanishing_poly::PointOpenings dummy{all.subspan(0, COLUMNS), all.subspan(COLUMNS, COLUMNS), std::nullopt,
                                        std::nullopt};
    if (num_aux != 0) {
        dummy.aux_values = all.subspan(2 * COLUMNS, num_aux);
        dummy.aux_next_values = all.subspan(2 * COLUMNS + num_aux);
    }
    const FE x = challenger.get_extension_challenge();
    challenger.observe_extension_elements(vanishing_poly::eval_vanishing_poly_at_point(
        stark, dummy, public_inputs, lookups, lookup_challenges, first_alphas, degree_bits, x, num_lookup_columns));
}

}  // namespace vindra::prover
