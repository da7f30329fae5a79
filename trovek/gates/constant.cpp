/*
 * Evaluates one constraint per constant, constant(i) minus wire(i), both natively and as circuit
 * targets. It also lists the (i, i) pairs that tie constant column i to wire i; serialization
 * writes only the count.
 */
#include "trovek/gates/constant.hpp"

#include "trovek/gates/gate_util.hpp"
#include "trovek/plonk/circuit_builder.hpp"

namespace trovek::gates::constant {

platform::Status ConstantGate::serialize(std::vector<std::uint8_t>& out, const CommonCircuitData&) const {
    gate_util::write_u64(out, num_consts_);
    return {};
}

std::vector<QuadraticExtension> ConstantGate::eval_unfiltered(const EvaluationVars& vars) const {
    std::vector<QuadraticExtension> out;
    out.reserve(num_consts_);
    // Each difference is zero exactly when wire i holds constant i, so the gate has num_consts_
    // constraints of degree 1.
    for (std::size_t i = 0; i < num_consts_; ++i) out.push_back(vars.constant(i) - vars.wire(i));
    return out;
}

std::vector<ExtensionTarget> ConstantGate::eval_unfiltered_circuit(CircuitBuilder& builder,
                                                                   const EvaluationTargets& vars) const {
    std::vector<ExtensionTarget> out;
    out.reserve(num_consts_);
    for (std::size_t i = 0; i < num_consts_; ++i) {
        const auto one = builder.one_extension();
        // arithmetic_extension(c0, c1, a, b, c) gives c0·a·b + c1·c, so this is 1·one·constant(i)
        // − wire(i), the same difference as the native form.
        out.push_back(builder.arithmetic_extension(GoldilocksField::one(), GoldilocksField::neg_one(), one,
                                                   vars.constant(i), vars.wire(i)));
    }
    return out;
}

std::vector<ConstantWire> ConstantGate::extra_constant_wires() const {
    std::vector<ConstantWire> out;
    for (std::size_t i = 0; i < num_consts_; ++i) out.emplace_back(i, i);
    return out;
}

}  // namespace trovek::gates::constant
