/*
 * Builds the cross-table checks as circuit gates, matching eval_cross_table_lookup_checks value
 * for value. For each record it evaluates every column set at the local and next rows, then adds
 * one last-row and one transition constraint to the recursive consumer. Records with helper values
 * hand the per-helper checks to eval_helper_columns_circuit and tie Z to the sum of the helpers.
 * Records without helpers fold one or two combined column sets directly, in a form with the
 * denominators multiplied out.
 */
#include "vindra/cross_table_lookup_circuit.hpp"

#include "platform/panic.hpp"
#include "vindra/lookup_circuit.hpp"

namespace vindra::cross_table_lookup {

void eval_cross_table_lookup_checks_circuit(trovek::plonk::circuit_builder::CircuitBuilder& builder,
                                            std::span<const ExtensionTarget> local,
                                            std::span<const ExtensionTarget> next,
                                            std::span<const CtlCheckVarsTarget> vars,
                                            constraint_consumer::RecursiveConstraintConsumer& consumer,
                                            std::size_t constraint_degree) {
    for (const auto& v : vars) {
        // A record with no column sets has no evals[0] to combine, so it stops with the index
        // failure before any gate is added for it.
        if (v.columns.empty()) lookup::detail::index_out_of_bounds(0, 0);
        // z - z', once per record.
        const ExtensionTarget dz = builder.sub_extension(v.z_value, v.z_next_value);
        std::vector<std::vector<ExtensionTarget>> evals;
        evals.reserve(v.columns.size());
        for (const auto& entry : v.columns) {
            std::vector<ExtensionTarget> e;
            e.reserve(entry.size());
            for (const Column& c : entry) e.push_back(lookup::eval_with_next_circuit(builder, c, local, next));
            evals.push_back(std::move(e));
        }
        const auto filter = [&](std::size_t j) {
            return lookup::eval_filter_circuit(builder, lookup::detail::at(std::span<const Filter>(v.filters), j),
                                               local, next);
        };
        if (!v.helper_values.empty()) {
            lookup::eval_helper_columns_circuit(builder, v.filters, evals, local, next, v.helper_values,
                                                constraint_degree, v.challenge, consumer);
            // h is the row's term: on the last row Z must equal it, and on every other row z - z'
            // must equal it.
            const ExtensionTarget h = builder.add_many_extension(v.helper_values);
            consumer.constraint_last_row(builder, builder.sub_extension(v.z_value, h));
            consumer.constraint_transition(builder, builder.sub_extension(dz, h));
        } else if (evals.size() >= 2) {
            const ExtensionTarget c0 = lookup::combine_circuit(builder, v.challenge, evals[0]);
            const ExtensionTarget c1 = lookup::combine_circuit(builder, v.challenge, evals[1]);
            const ExtensionTarget f0 = filter(0);
            const ExtensionTarget f1 = filter(1);
            const ExtensionTarget c01 = builder.mul_extension(c0, c1);
            const ExtensionTarget f0c1 = builder.mul_extension(f0, c1);
            const ExtensionTarget f1c0 = builder.mul_extension(f1, c0);
            // The term f0/c0 + f1/c1, multiplied by c0*c1, gives c0*c1*z - f0*c1 - f1*c0 with no
            // division; here mul_sub_extension forms c01*z - f0c1 and the next subtraction removes
            // f1c0.
            const ExtensionTarget last = builder.mul_sub_extension(c01, v.z_value, f0c1);
            consumer.constraint_last_row(builder, builder.sub_extension(last, f1c0));
            const ExtensionTarget transition = builder.mul_sub_extension(c01, dz, f0c1);
            consumer.constraint_transition(builder, builder.sub_extension(transition, f1c0));
        } else {
            const ExtensionTarget c0 = lookup::combine_circuit(builder, v.challenge, evals[0]);
            const ExtensionTarget f0 = filter(0);
            // With one set, c0*z - f0 clears the single division of f0/c0; the transition uses dz
            // in place of z.
            consumer.constraint_last_row(builder, builder.mul_sub_extension(c0, v.z_value, f0));
            consumer.constraint_transition(builder, builder.mul_sub_extension(c0, dz, f0));
        }
    }
}

}  // namespace vindra::cross_table_lookup
