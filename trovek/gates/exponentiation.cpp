/*
 * Proves in one row that the output equals base raised to an n-bit exponent, computed by
 * square-and-multiply from the most significant bit. Intermediate wire i holds the power after i +
 * 1 bits. Constraint i checks it against the square of intermediate i − 1 times base or 1, and a
 * last constraint equates the output with the final intermediate. eval_row serves the extension
 * and base evaluators, the circuit evaluator repeats the steps with builder calls, and the
 * generator fills the intermediates and output from base and bits.
 */
#include "trovek/gates/exponentiation.hpp"

#include <algorithm>

#include "trovek/gates/gate_util.hpp"
#include "trovek/plonk/circuit_builder.hpp"

namespace trovek::gates::exponentiation {

namespace {
// The n + 1 constraints, written once for both fields; `wire(j)` reads wire
// j, `out` receives the values in order.
template <class F, class Wire, class Out>
void eval_row(const ExponentiationGate& g, Wire wire, Out out) {
    const std::size_t n = g.num_power_bits();
    const F base = wire(ExponentiationGate::wire_base());
    F prev = F::one();
    for (std::size_t i = 0; i < n; ++i) {
        // Bits are read from index n − 1 down to 0, so step i handles the (i + 1)-th most
        // significant bit.
        const F bit = wire(ExponentiationGate::wire_power_bit(n - 1 - i));
        const F current = wire(g.wire_intermediate_value(i));
        // For a 0/1 bit, multiplier is base when the bit is 1 and 1 when it is 0.
        const F multiplier = bit * base + (F::one() - bit);
        // Step 0 starts from 1, so 1² · multiplier reduces to multiplier. For exponent 5 (bits 1,
        // 0, 1 from the top) the steps give base, base², base⁵.
        const F computed = i == 0 ? multiplier : prev * prev * multiplier;
        out(computed - current);
        // prev takes the wire value rather than computed, so each constraint spans a single step
        // and the intermediate wires carry the chain.
        prev = current;
    }
    // With n = 0, prev is still 1, so the output must be 1.
    out(wire(g.wire_output()) - prev);
}
}  // namespace

ExponentiationGate ExponentiationGate::new_from_config(std::size_t num_wires, std::size_t num_routed_wires) {
    // n ≤ (W − 2)/2 means 2n + 2 ≤ W, and n ≤ R − 2 means n + 2 ≤ R; widths below 2 give n = 0.
    // For example, W = 135 and R = 80 give min(66, 78) = 66 bits.
    const std::size_t by_wires = num_wires < 2 ? 0 : (num_wires - 2) / 2;
    const std::size_t by_routed = num_routed_wires < 2 ? 0 : num_routed_wires - 2;
    return ExponentiationGate(std::min(by_wires, by_routed));
}

std::string ExponentiationGate::debug() const {
    return fmt::format(
        "ExponentiationGate {{ num_power_bits: {}, _phantom: "
        "PhantomData<trovek_field::goldilocks_field::GoldilocksField> }}",
        num_power_bits_);
}

std::string ExponentiationGate::id() const { return fmt::format("{}<D=2>", debug()); }

platform::Status ExponentiationGate::serialize(std::vector<std::uint8_t>& out, const CommonCircuitData&) const {
    gate_util::write_u64(out, num_power_bits_);
    return {};
}

std::vector<QuadraticExtension> ExponentiationGate::eval_unfiltered(const EvaluationVars& vars) const {
    std::vector<QuadraticExtension> out;
    out.reserve(num_constraints());
    eval_row<QuadraticExtension>(
        *this, [&](std::size_t j) { return vars.wire(j); }, [&](QuadraticExtension v) { out.push_back(v); });
    return out;
}

void ExponentiationGate::eval_unfiltered_base_packed(const EvaluationVarsBase& vars,
                                                     StridedConstraintConsumer& out) const {
    eval_row<GoldilocksField>(
        *this, [&](std::size_t j) { return vars.wire(j); }, [&](GoldilocksField v) { out.one(v); });
}

std::vector<ExtensionTarget> ExponentiationGate::eval_unfiltered_circuit(CircuitBuilder& builder,
                                                                         const EvaluationTargets& vars) const {
    const std::size_t n = num_power_bits_;
    const auto one_f = GoldilocksField::one();
    const auto neg_one = GoldilocksField::neg_one();
    const ExtensionTarget base = vars.wire(wire_base());
    std::vector<ExtensionTarget> out;
    out.reserve(n + 1);
    const ExtensionTarget one = builder.one_extension();
    for (std::size_t i = 0; i < n; ++i) {
        const ExtensionTarget bit = vars.wire(wire_power_bit(n - 1 - i));
        const ExtensionTarget current = vars.wire(wire_intermediate_value(i));
        if (i == 0) {
            // With arithmetic_extension(c0, c1, a, b, c) = c0·a·b + c1·c: t = bit − 1, m =
            // bit·base − t = bit·base + 1 − bit (the native multiplier), and the constraint is m −
            // current.
            const auto t = builder.arithmetic_extension(one_f, neg_one, bit, one, one);
            const auto m = builder.arithmetic_extension(one_f, neg_one, bit, base, t);
            out.push_back(builder.arithmetic_extension(one_f, neg_one, one, m, current));
        } else {
            const ExtensionTarget prev = vars.wire(wire_intermediate_value(i - 1));
            const auto zero = builder.zero_extension();
            // s = prev² comes from the previous intermediate wire with a zero addend, and the
            // constraint below is s·m − current.
            const auto s = builder.arithmetic_extension(one_f, GoldilocksField::zero(), prev, prev, zero);
            const auto t = builder.arithmetic_extension(one_f, neg_one, bit, one, one);
            const auto m = builder.arithmetic_extension(one_f, neg_one, bit, base, t);
            out.push_back(builder.arithmetic_extension(one_f, neg_one, s, m, current));
        }
    }
    const ExtensionTarget one_again = builder.one_extension();
    // For n = 0 the last value is the constant one, matching the native prev = 1.
    const ExtensionTarget last = n == 0 ? one_again : vars.wire(wire_intermediate_value(n - 1));
    // This is 1·one·output − last, the native output − prev.
    out.push_back(builder.arithmetic_extension(one_f, neg_one, one_again, vars.wire(wire_output()), last));
    return out;
}

std::vector<WitnessGeneratorRef> ExponentiationGate::generators(std::size_t row,
                                                                std::span<const GoldilocksField>) const {
    std::vector<WitnessGeneratorRef> out;
    out.push_back(iop::generator::adapt(ExponentiationGenerator{row, *this}));
    return out;
}

std::vector<iop::target::Target> ExponentiationGenerator::dependencies() const {
    // Depends on wires [0, n + 1) of the row, from which run_once reads the base and the bits.
    return iop::target::Target::wires_from_range(row, 0, gate.num_power_bits() + 1);
}

platform::Status ExponentiationGenerator::run_once(const iop::witness::PartitionWitness& w,
                                                   iop::generator::GeneratedValues& out) const {
    using iop::target::Target;
    const std::size_t n = gate.num_power_bits();
    const GoldilocksField base = w.get_target(Target::wire(row, ExponentiationGate::wire_base()));
    GoldilocksField current = GoldilocksField::one();
    std::vector<GoldilocksField> intermediates(n);
    for (std::size_t i = 0; i < n; ++i) {
        const GoldilocksField bit = w.get_target(Target::wire(row, ExponentiationGate::wire_power_bit(n - 1 - i)));
        // Only a bit equal to one multiplies; any other value leaves current unchanged.
        if (bit == GoldilocksField::one()) current = current * base;
        intermediates[i] = current;
        // Squaring after storing makes the next step start from prev², as in the constraint: for
        // bits 1, 0, 1 this stores base, base², base⁵.
        current = current.square();
    }
    // The square taken after the last bit is never stored.
    for (std::size_t i = 0; i < n; ++i) out.set_target(Target::wire(row, gate.wire_intermediate_value(i)), intermediates[i]);
    // With no bits the output is base^0 = 1.
    out.set_target(Target::wire(row, gate.wire_output()), n == 0 ? GoldilocksField::one() : intermediates[n - 1]);
    return {};
}

platform::Status ExponentiationGenerator::serialize(std::vector<std::uint8_t>& out, const CommonCircuitData&) const {
    // The row and the bit count are written directly rather than through the gate's serialize,
    // which writes the count in the same u64 form.
    gate_util::write_u64(out, row);
    gate_util::write_u64(out, gate.num_power_bits());
    return {};
}

}  // namespace trovek::gates::exponentiation
