/*
 * Checks and computes the binary split of a value. The first constraint requires the limbs,
 * weighted by powers of B = 2 from limb 0 up, to equal the sum wire. Each further constraint
 * forces one limb to be a digit. The extension-point, packed base and circuit forms all emit the
 * constraints in that order, the sum first. One BaseSplitGenerator per row reads the sum wire's
 * canonical value and writes its low bits to the limb wires, which is what makes the constraints
 * hold when the value fits.
 */
#include "trovek/gates/base_sum.hpp"

#include <algorithm>

#include "trovek/gadgets/reducing_factor_target.hpp"
#include "trovek/gates/gate_util.hpp"
#include "trovek/plonk/circuit_builder.hpp"

namespace trovek::gates::base_sum {

namespace {
// prod_{k < B} (limb - k): zero exactly on the digits.
template <class F>
F digit_constraint(F limb) {
    F p = F::one();
    // For B = 2 this is limb · (limb − 1): limb 1 gives 1 · 0 = 0 and limb 2 gives 2 · 1 = 2, so
    // only 0 and 1 pass.
    for (std::size_t k = 0; k < BaseSumGate::B; ++k) p = p * (limb - F(GoldilocksField(k)));
    return p;
}
}  // namespace

BaseSumGate BaseSumGate::new_from_config(std::size_t num_routed_wires) {
    // Wire 0 holds the sum, so one routed wire is taken, and the zero check keeps the subtraction
    // from wrapping; e.g. 36 routed wires give 35 limbs, while 80 give 79, capped to 63.
    const std::size_t routed_limbs = num_routed_wires == 0 ? 0 : num_routed_wires - 1;
    return BaseSumGate(std::min<std::size_t>(63, routed_limbs));
}

std::string BaseSumGate::id() const {
    return fmt::format("BaseSumGate {{ num_limbs: {} }} + Base: {}", num_limbs_, B);
}

platform::Status BaseSumGate::serialize(std::vector<std::uint8_t>& out, const CommonCircuitData&) const {
    gate_util::write_u64(out, num_limbs_);
    return {};
}

std::vector<QuadraticExtension> BaseSumGate::eval_unfiltered(const EvaluationVars& vars) const {
    const auto sum = vars.wire(WIRE_SUM);
    std::vector<QuadraticExtension> limbs(num_limbs_);
    for (std::size_t j = 0; j < num_limbs_; ++j) limbs[j] = vars.wire(START_LIMBS + j);
    std::vector<QuadraticExtension> out;
    out.reserve(num_limbs_ + 1);
    // Limbs weighted by powers of B from limb 0 up, minus the sum; limbs 1, 0, 1 give 1 + 0·2 +
    // 1·4 = 5.
    out.push_back(plonk::vars::reduce_with_powers(limbs, QuadraticExtension(GoldilocksField(B))) - sum);
    for (const auto& l : limbs) out.push_back(digit_constraint(l));
    return out;
}

void BaseSumGate::eval_unfiltered_base_packed(const EvaluationVarsBase& vars, StridedConstraintConsumer& out) const {
    const auto sum = vars.wire(WIRE_SUM);
    GoldilocksField acc = GoldilocksField::zero();
    // Horner from the top limb down, with j running num_limbs − 1 .. 0 through the post-decrement
    // test; limbs 1, 0, 1 give acc 1, then 2, then 5, the same value as above.
    for (std::size_t j = num_limbs_; j-- > 0;) acc = acc * GoldilocksField(B) + vars.wire(START_LIMBS + j);
    out.one(acc - sum);
    // Digit constraints follow the sum constraint in limb order, matching eval_unfiltered.
    for (std::size_t j = 0; j < num_limbs_; ++j) out.one(digit_constraint(vars.wire(START_LIMBS + j)));
}

std::vector<ExtensionTarget> BaseSumGate::eval_unfiltered_circuit(CircuitBuilder& builder,
                                                                  const EvaluationTargets& vars) const {
    const auto one_f = GoldilocksField::one();
    const auto neg_one = GoldilocksField::neg_one();
    const auto b = builder.constant(GoldilocksField(B));
    const auto z = builder.constant(GoldilocksField::zero());
    // B lifted into the extension with a zero upper limb serves as the factor that combines the
    // limbs.
    gadgets::reducing::ReducingFactorTarget factor(ExtensionTarget{{b, z}});
    std::vector<ExtensionTarget> limbs(num_limbs_);
    for (std::size_t j = 0; j < num_limbs_; ++j) limbs[j] = vars.wire(START_LIMBS + j);
    const auto computed_sum = factor.reduce(limbs, builder);
    std::vector<ExtensionTarget> out;
    out.reserve(num_limbs_ + 1);
    {
        const auto one = builder.one_extension();
        // 1·1·computed_sum − sum, the first constraint.
        out.push_back(builder.arithmetic_extension(one_f, neg_one, one, computed_sum, vars.wire(WIRE_SUM)));
    }
    for (const auto& l : limbs) {
        const auto one = builder.one_extension();
        // t = 1·1·l + 0·1 = l, then t·l − t = l² − l = l·(l − 1), the B = 2 digit polynomial.
        const auto t = builder.arithmetic_extension(one_f, GoldilocksField::zero(), one, l, one);
        out.push_back(builder.arithmetic_extension(one_f, neg_one, t, l, t));
    }
    return out;
}

// One generator per row covers every limb; the gate has no constants, so local_constants is
// ignored.
std::vector<WitnessGeneratorRef> BaseSumGate::generators(std::size_t row, std::span<const GoldilocksField>) const {
    std::vector<WitnessGeneratorRef> out;
    out.push_back(iop::generator::adapt(BaseSplitGenerator{row, num_limbs_}));
    return out;
}

platform::Status BaseSplitGenerator::run_once(const iop::witness::PartitionWitness& w,
                                              iop::generator::GeneratedValues& out) const {
    // Limb j gets the value mod 2 after j halvings; v = 6 with 4 limbs gives 0, 1, 1, 0.
    std::uint64_t v = w.get_target(iop::target::Target::wire(row, BaseSumGate::WIRE_SUM)).canonical();
    for (std::size_t j = 0; j < num_limbs; ++j) {
        out.set_target(iop::target::Target::wire(row, BaseSumGate::START_LIMBS + j), GoldilocksField(v % BaseSumGate::B));
        v /= BaseSumGate::B;
    }
    return {};
}

platform::Status BaseSplitGenerator::serialize(std::vector<std::uint8_t>& out, const CommonCircuitData&) const {
    // row, then num_limbs, as u64 words.
    gate_util::write_u64(out, row);
    gate_util::write_u64(out, num_limbs);
    return {};
}

}  // namespace trovek::gates::base_sum
