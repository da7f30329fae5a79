/*
 * Observes a StarkConfig into a recursive challenger as circuit constants, in the same order as
 * StarkConfig::observe: the two counts, the FRI configuration, then the length-prefixed list of
 * preprocessed columns.
 */
#include "vindra/config_circuit.hpp"

#include <vector>

#include "trovek/recursion/fri_targets.hpp"

namespace vindra::config {

void observe_target(const StarkConfig& config, trovek::plonk::circuit_builder::CircuitBuilder& builder,
                    trovek::gadgets::recursive_challenger::RecursiveChallenger& challenger) {
    challenger.observe_element(builder.constant(GoldilocksField(config.security_bits)));
    challenger.observe_element(builder.constant(GoldilocksField(config.num_challenges)));
    trovek::recursion::observe_fri_config_target(config.fri_config, builder, challenger);
    std::vector<trovek::iop::target::Target> list;
    list.reserve(config.preprocessed_columns.size() + 1);
    list.push_back(builder.constant(GoldilocksField(config.preprocessed_columns.size())));
    for (const std::size_t c : config.preprocessed_columns) list.push_back(builder.constant(GoldilocksField(c)));
    // The list goes in one observe_elements call, as in the native observe, so both transcripts
    // absorb the same elements.
    challenger.observe_elements(list);
}

}  // namespace vindra::config
