// The circuit twin of StarkConfig::observe: the same transcript prefix as
// builder constants, so that the in-circuit transcript of a STARK proof
// starts exactly as the prover's. Kept apart from config.hpp so that the
// configuration does not pull in the circuit builder.
#pragma once

#include "trovek/gadgets/recursive_challenger.hpp"
#include "trovek/plonk/circuit_builder.hpp"
#include "vindra/config.hpp"

namespace vindra::config {

// security_bits, num_challenges, the FRI configuration, then the list
// [number of preprocessed columns, every index in list order]; the constants
// of the list are all made before the list is observed.
void observe_target(const StarkConfig& config, trovek::plonk::circuit_builder::CircuitBuilder& builder,
                    trovek::gadgets::recursive_challenger::RecursiveChallenger& challenger);

}  // namespace vindra::config
