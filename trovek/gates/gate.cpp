/*
 * Default bodies of the Gate evaluation forms, plus the construction of the shared GateRef handle.
 * Base-field points are lifted into the extension and passed through the gate's own
 * eval_unfiltered. The batch forms write results constraint-major into one buffer through strided
 * consumers. The filtered forms compute the selector filter from the selector constant, strip the
 * selector and lookup-selector constants, and then multiply every constraint by that filter. This
 * happens natively, per batch point, or as builder calls in the circuit.
 */
#include "trovek/gates/gate.hpp"

#include <string_view>

#include "platform/panic.hpp"
#include "trovek/plonk/circuit_builder.hpp"

namespace trovek::gates::gate {

GateRef::GateRef(std::shared_ptr<const Gate> gate) {
    // A handle is never built around a null gate; this is why operator* and operator-> need no
    // null check once a handle exists.
    if (!gate) platform::panic("GateRef of a null gate");
    std::string id = gate->id();
    const std::size_t h = std::hash<std::string_view>{}(id);
    // The id and its hash live in one shared Holder, so every copy of the handle reuses them
    // without formatting the id again.
    holder_ = std::make_shared<const Holder>(Holder{std::move(gate), std::move(id), h});
}

void Gate::eval_unfiltered_base_one(const EvaluationVarsBase& vars, StridedConstraintConsumer& out) const {
    std::vector<QuadraticExtension> constants(vars.local_constants.size());
    for (std::size_t j = 0; j < constants.size(); ++j) constants[j] = QuadraticExtension(vars.local_constants[j]);
    std::vector<QuadraticExtension> wires(vars.local_wires.size());
    for (std::size_t j = 0; j < wires.size(); ++j) wires[j] = QuadraticExtension(vars.local_wires[j]);
    const EvaluationVars ext{constants, wires, vars.public_inputs_hash};
    // Only limb c0 of each extension constraint is written, because the consumer holds base-field
    // values.
    for (const auto& c : eval_unfiltered(ext)) out.one(c.c0);
}

std::vector<GoldilocksField> Gate::eval_unfiltered_base_batch(const EvaluationVarsBaseBatch& batch) const {
    const std::size_t n = batch.len();
    // With n = 4 points and 3 constraints, the StridedConstraintConsumer for point k = 1 writes
    // its constraint 2 at index 2 * 4 + 1 = 9.
    std::vector<GoldilocksField> res(num_constraints() * n);
    for (std::size_t k = 0; k < n; ++k) {
        StridedConstraintConsumer out(res, n, k);
        eval_unfiltered_base_one(batch.view(k), out);
    }
    return res;
}

std::vector<QuadraticExtension> Gate::eval_filtered(const EvaluationVars& vars, std::size_t gate_index,
                                                    std::size_t selector_index, IndexRange group,
                                                    std::size_t num_selectors, std::size_t num_lookup_selectors) const {
    // The selector is read before any prefix is removed, because selector_index counts from the
    // first constant of the row.
    const QuadraticExtension filter =
        compute_filter(gate_index, group, vars.constant(selector_index), num_selectors > 1);
    // After the selector and lookup-selector constants are removed, the gate sees its own
    // constants starting at index 0.
    auto res = eval_unfiltered(vars.remove_prefix(num_selectors).remove_prefix(num_lookup_selectors));
    for (auto& c : res) c = c * filter;
    return res;
}

std::vector<GoldilocksField> Gate::eval_filtered_base_batch(const EvaluationVarsBaseBatch& batch,
                                                            std::size_t gate_index, std::size_t selector_index,
                                                            IndexRange group, std::size_t num_selectors,
                                                            std::size_t num_lookup_selectors) const {
    const std::size_t n = batch.len();
    if (n == 0) platform::panic("chunk size must be non-zero");
    std::vector<GoldilocksField> filters(n);
    for (std::size_t k = 0; k < n; ++k) {
        // Each point gets its own filter, read from the unstripped constants of that point.
        filters[k] =
            compute_filter(gate_index, group, batch.view(k).local_constants[selector_index], num_selectors > 1);
    }
    auto res = eval_unfiltered_base_batch(batch.remove_prefix(num_selectors + num_lookup_selectors));
    // Constraint-major: each constraint's n values times the n filters. A
    // trailing partial block (never left by a correct gate) is untouched.
    for (std::size_t start = 0; start + n <= res.size(); start += n) {
        // For n = 2, res is [c0p0, c0p1, c1p0, c1p1], and each pair is multiplied by filters[0]
        // and filters[1] in turn.
        for (std::size_t k = 0; k < n; ++k) res[start + k] *= filters[k];
    }
    return res;
}

ExtensionTarget compute_filter_circuit(CircuitBuilder& builder, std::size_t gate_index, IndexRange group,
                                       ExtensionTarget s, bool many) {
    std::vector<std::uint64_t> indices;
    for (std::size_t i = group.start; i < group.end; ++i) {
        // For group [2, 5) and gate_index 3 the factors are (2 - s) and (4 - s), plus (2^32 - 1 -
        // s) when many is true.
        if (i != gate_index) indices.push_back(i);
    }
    if (many) indices.push_back(0xFFFFFFFFull);
    std::vector<ExtensionTarget> factors;
    factors.reserve(indices.size());
    const GoldilocksField neg_one = GoldilocksField::neg_one();
    for (const std::uint64_t i : indices) {
        const ExtensionTarget c = builder.constant_extension(QuadraticExtension(GoldilocksField(i)));
        const ExtensionTarget one = builder.one_extension();
        // This computes 1 * one * c + (-1) * s, that is c - s, the circuit counterpart of the (i -
        // s) factor in compute_filter.
        factors.push_back(builder.arithmetic_extension(GoldilocksField::one(), neg_one, one, c, s));
    }
    return builder.mul_many_extension(factors);
}

void Gate::eval_filtered_circuit(CircuitBuilder& builder, const EvaluationTargets& vars, std::size_t gate_index,
                                 std::size_t selector_index, IndexRange group, std::size_t num_selectors,
                                 std::size_t num_lookup_selectors, std::vector<ExtensionTarget>& combined) const {
    const ExtensionTarget s = vars.constant(selector_index);
    // The filter's builder calls come before the constraints' calls, which fixes the order of the
    // circuit's rows.
    const ExtensionTarget filter = compute_filter_circuit(builder, gate_index, group, s, num_selectors > 1);
    const auto constraints =
        eval_unfiltered_circuit(builder, vars.remove_prefix(num_selectors).remove_prefix(num_lookup_selectors));
    if (constraints.size() > combined.size()) {
        platform::panicf("{} produced {} constraints, more than the {} combined positions", id(), constraints.size(),
                         combined.size());
    }
    for (std::size_t k = 0; k < constraints.size(); ++k) {
        // This computes combined[k] = 1 * filter * constraints[k] + 1 * combined[k]; positions
        // past constraints.size() keep their value.
        combined[k] = builder.arithmetic_extension(GoldilocksField::one(), GoldilocksField::one(), filter,
                                                   constraints[k], combined[k]);
    }
}

std::size_t Gate::num_ops() const {
    const std::vector<GoldilocksField> zeros(num_constants(), GoldilocksField::zero());
    // The operation count is the number of generators for row 0 with num_constants zero constants,
    // so it must not depend on the row or on the constant values.
    return generators(0, zeros).size();
}

}  // namespace trovek::gates::gate
