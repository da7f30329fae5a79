/*
 * Evaluates the public-input gate's four constraints, wire i minus element i of the public-inputs
 * hash, in three forms: at an extension point, over packed base rows, and as circuit targets for
 * recursion. The two value forms fetch the hash through hash_of. The circuit form reads the hash
 * targets straight from the evaluation targets. Each constraint is zero exactly when wire i equals
 * hash element i, and the gate adds no witness generators.
 */
#include "trovek/gates/public_input.hpp"

#include "platform/panic.hpp"
#include "trovek/plonk/circuit_builder.hpp"

namespace trovek::gates::public_input {

namespace {
// A null hash pointer panics rather than returning, so a value evaluation without a public-inputs
// hash stops here.
const plonk::vars::HashOut& hash_of(const plonk::vars::HashOut* h) {
    if (h == nullptr) platform::panic("evaluation vars carry no public-inputs hash");
    return *h;
}
}  // namespace

std::vector<QuadraticExtension> PublicInputGate::eval_unfiltered(const EvaluationVars& vars) const {
    const auto& h = hash_of(vars.public_inputs_hash);
    std::vector<QuadraticExtension> out;
    out.reserve(4);
    // The hash element is a base value, lifted to QuadraticExtension so the subtraction happens in
    // the extension.
    for (std::size_t i = 0; i < 4; ++i) out.push_back(vars.wire(i) - QuadraticExtension(h.elements[i]));
    return out;
}

void PublicInputGate::eval_unfiltered_base_packed(const EvaluationVarsBase& vars,
                                                  StridedConstraintConsumer& out) const {
    const auto& h = hash_of(vars.public_inputs_hash);
    for (std::size_t i = 0; i < 4; ++i) out.one(vars.wire(i) - h.elements[i]);
}

std::vector<ExtensionTarget> PublicInputGate::eval_unfiltered_circuit(CircuitBuilder& builder,
                                                                      const EvaluationTargets& vars) const {
    std::vector<ExtensionTarget> out;
    out.reserve(4);
    for (std::size_t i = 0; i < 4; ++i) {
        const auto z = builder.zero();
        // The hash element is a base target; paired with the zero target as its second component,
        // it becomes an extension target.
        const ExtensionTarget h{{vars.public_inputs_hash.elements[i], z}};
        const auto one = builder.one_extension();
        // Yields one · wire(i) − h, the same wire-minus-hash value the two value forms emit.
        out.push_back(
            builder.arithmetic_extension(GoldilocksField::one(), GoldilocksField::neg_one(), one, vars.wire(i), h));
    }
    return out;
}

}  // namespace trovek::gates::public_input
