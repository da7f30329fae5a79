// The cross-table checks of cross_table_lookup.hpp as circuit operations, for
// a multi-table STARK verified in a circuit. Dormant here: every STARK of
// this system is a single table, so the verifier never passes records and
// no constraint of this file enters a circuit.
#pragma once

#include <cstddef>
#include <span>
#include <vector>

#include "trovek/iop/ext_target.hpp"
#include "trovek/iop/target.hpp"
#include "trovek/plonk/circuit_builder.hpp"
#include "vindra/cross_table_lookup.hpp"
#include "vindra/lookup.hpp"
#include "vindra/recursive_constraint_consumer.hpp"

namespace vindra::cross_table_lookup {

using trovek::iop::ext_target::ExtensionTarget;
using trovek::iop::target::Target;

struct CtlCheckVarsTarget {
    std::vector<ExtensionTarget> helper_values;
    ExtensionTarget z_value;
    ExtensionTarget z_next_value;
    GrandProductChallenge<Target> challenge;
    std::vector<std::vector<Column>> columns;
    std::vector<Filter> filters;
};

// The checks of every record, in list order: the last-row constraint, then
// the transition constraint (the same values as eval_cross_table_lookup_checks).
// A record without columns is an index failure.
void eval_cross_table_lookup_checks_circuit(trovek::plonk::circuit_builder::CircuitBuilder& builder,
                                            std::span<const ExtensionTarget> local,
                                            std::span<const ExtensionTarget> next,
                                            std::span<const CtlCheckVarsTarget> vars,
                                            constraint_consumer::RecursiveConstraintConsumer& consumer,
                                            std::size_t constraint_degree);

}  // namespace vindra::cross_table_lookup
