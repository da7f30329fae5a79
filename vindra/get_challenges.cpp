#include "vindra/get_challenges.hpp"

#include "vindra/prover_steps.hpp"

namespace vindra::get_challenges {

proof::StarkOpeningSetTarget get_dummy_polys_circuit(CircuitBuilder& builder, RecursiveChallenger& challenger,
                                                     std::size_t num_columns, std::size_t num_aux) {
    const std::size_t num_seeds = prover::num_dummy_challenges(2 * num_columns + 2 * num_aux);
    const auto seeds = challenger.get_n_extension_challenges(builder, num_seeds);
    std::vector<ExtensionTarget> values;
    values.reserve(num_seeds * prover::DUMMY_POWERS);
    for (const ExtensionTarget& seed : seeds) {
        ExtensionTarget v = seed;
        values.push_back(v);
        for (std::size_t i = 1; i < prover::DUMMY_POWERS; ++i) {
            v = builder.exp_u64_extension(v, prover::DUMMY_EXPONENT);
            values.push_back(v);
        }
    }
    // 25 values per 24 needed: the slices below never run past the list.
    const auto from = [&](std::size_t begin, std::size_t end) {
        return std::vector<ExtensionTarget>(values.begin() + begin, values.begin() + end);
    };
    proof::StarkOpeningSetTarget out;
    out.local_values = from(0, num_columns);
    out.next_values = from(num_columns, 2 * num_columns);
    if (num_aux != 0) {
        out.aux_values = from(2 * num_columns, 2 * num_columns + num_aux);
        out.aux_next_values = from(2 * num_columns + num_aux, values.size());
    }
    return out;
}

}  // namespace vindra::get_challenges
