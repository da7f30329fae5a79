/*
 * Prepares the transcript-binding inputs of the recursion circuit. It expands transcript
 * challenges into dummy opening values, and it rewires cross-table records so that their helper
 * and Z values come from those dummy openings. get_challenges_target then feeds both into the
 * vanishing-polynomial evaluation.
 */
#include "vindra/get_challenges.hpp"

#include "vindra/prover_steps.hpp"

namespace vindra::get_challenges {

proof::StarkOpeningSetTarget get_dummy_polys_circuit(CircuitBuilder& builder, RecursiveChallenger& challenger,
                                                     std::size_t num_columns, std::size_t num_aux) {
    // 2C + 2A dummy values are needed, for local, next, auxiliary and auxiliary-next;
    // num_dummy_challenges turns that count into a seed count.
    const std::size_t num_seeds = prover::num_dummy_challenges(2 * num_columns + 2 * num_aux);
    const auto seeds = challenger.get_n_extension_challenges(builder, num_seeds);
    std::vector<ExtensionTarget> values;
    values.reserve(num_seeds * prover::DUMMY_POWERS);
    for (const ExtensionTarget& seed : seeds) {
        ExtensionTarget v = seed;
        values.push_back(v);
        // Each further value raises the previous one to DUMMY_EXPONENT, so one drawn seed yields
        // DUMMY_POWERS values.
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
        // Auxiliary-next takes every remaining value, which can be more than A because values come
        // in whole seeds.
        out.aux_next_values = from(2 * num_columns + num_aux, values.size());
    }
    return out;
}

namespace detail {

std::vector<cross_table_lookup::CtlCheckVarsTarget> dummy_ctl_vars(
    const std::vector<cross_table_lookup::CtlCheckVarsTarget>& vars, const proof::StarkOpeningSetTarget& dummy,
    std::size_t num_lookup_columns) {
    // Records can be rewired only when dummy auxiliary lists exist, that is when num_aux was
    // non-zero; otherwise this is the unwrap failure.
    if (!dummy.aux_values || !dummy.aux_next_values) platform::panic("called `Option::unwrap()` on a `None` value");
    const std::span<const ExtensionTarget> aux(*dummy.aux_values);
    const std::span<const ExtensionTarget> aux_next(*dummy.aux_next_values);
    std::size_t num_helpers = 0;
    for (const auto& v : vars) num_helpers += v.helper_values.size();
    std::vector<cross_table_lookup::CtlCheckVarsTarget> out;
    out.reserve(vars.size());
    // Helpers follow the logUp columns, and Z values follow all helpers. Example: with 3 logUp
    // columns and records with 2 and 1 helpers, the helpers sit at 3, 4 and 5, and the Z values at
    // 6 and 7.
    std::size_t helper_start = num_lookup_columns;
    for (std::size_t i = 0; i < vars.size(); ++i) {
        // The copy keeps the record's columns, filters and challenge; only its opening values are
        // replaced.
        auto v = vars[i];
        for (auto& h : v.helper_values) h = lookup::detail::at(aux, helper_start++);
        const std::size_t z = num_lookup_columns + num_helpers + i;
        v.z_value = lookup::detail::at(aux, z);
        v.z_next_value = lookup::detail::at(aux_next, z);
        out.push_back(std::move(v));
    }
    return out;
}

}  // namespace detail

}  // namespace vindra::get_challenges
