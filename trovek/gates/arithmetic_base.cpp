/*
 * Checks and computes rows of base-field operations output = const_0 · m0 · m1 + const_1 · addend.
 * One constraint helper feeds both the extension-point evaluation and the packed base evaluation,
 * and each gives one constraint per operation in index order. The circuit form rebuilds the same
 * difference as targets inside another circuit from builder arithmetic. generators gives each
 * operation its own ArithmeticBaseGenerator, which waits on that operation's three input wires and
 * writes the output wire with the formula the constraint checks. Both serializers write plain u64
 * words, and the gate writes only its operation count.
 */
#include "trovek/gates/arithmetic_base.hpp"

#include "trovek/gates/gate_util.hpp"
#include "trovek/plonk/circuit_builder.hpp"

namespace trovek::gates::arithmetic_base {

namespace {
// The constraint of one operation, written once for both fields.
template <class F>
F constraint(F const_0, F const_1, F m0, F m1, F addend, F output) {
    // Zero exactly when the output equals const_0·m0·m1 + const_1·addend; e.g. const_0 = 2,
    // const_1 = 3, m0 = 4, m1 = 5 and addend = 1 need output 2·20 + 3 = 43.
    return output - (m0 * m1 * const_0 + addend * const_1);
}
}  // namespace

std::string ArithmeticGate::id() const { return fmt::format("ArithmeticGate {{ num_ops: {} }}", num_ops_); }

platform::Status ArithmeticGate::serialize(std::vector<std::uint8_t>& out, const CommonCircuitData&) const {
    // Only num_ops is written; the wire layout of every operation follows from it.
    gate_util::write_u64(out, num_ops_);
    return {};
}

std::vector<QuadraticExtension> ArithmeticGate::eval_unfiltered(const EvaluationVars& vars) const {
    const auto c0 = vars.constant(0);
    const auto c1 = vars.constant(1);
    std::vector<QuadraticExtension> out;
    out.reserve(num_ops_);
    // Constraint i belongs to operation i on wires 4i .. 4i + 3, while the coefficients are read
    // once because every operation on the row shares them.
    for (std::size_t i = 0; i < num_ops_; ++i) {
        out.push_back(constraint(c0, c1, vars.wire(4 * i), vars.wire(4 * i + 1), vars.wire(4 * i + 2),
                                 vars.wire(4 * i + 3)));
    }
    return out;
}

void ArithmeticGate::eval_unfiltered_base_packed(const EvaluationVarsBase& vars, StridedConstraintConsumer& out) const {
    const auto c0 = vars.constant(0);
    const auto c1 = vars.constant(1);
    for (std::size_t i = 0; i < num_ops_; ++i) {
        // Emitted in the same order as eval_unfiltered, so both forms number the constraints
        // alike.
        out.one(constraint(c0, c1, vars.wire(4 * i), vars.wire(4 * i + 1), vars.wire(4 * i + 2),
                           vars.wire(4 * i + 3)));
    }
}

std::vector<ExtensionTarget> ArithmeticGate::eval_unfiltered_circuit(CircuitBuilder& builder,
                                                                     const EvaluationTargets& vars) const {
    const auto c0 = vars.constant(0);
    const auto c1 = vars.constant(1);
    const auto neg_one = GoldilocksField::neg_one();
    const auto one_f = GoldilocksField::one();
    std::vector<ExtensionTarget> out;
    out.reserve(num_ops_);
    for (std::size_t i = 0; i < num_ops_; ++i) {
        const std::array<ExtensionTarget, 3> factors{c0, vars.wire(4 * i), vars.wire(4 * i + 1)};
        // t = const_0 · m0 · m1 as one product of three targets.
        const auto t = builder.mul_many_extension(factors);
        // Read as arithmetic_extension(a, b, x, y, z) = a·x·y + b·z, the reading
        // scaled_product_circuit also relies on, this gives c = c1·addend + t.
        const auto c = builder.arithmetic_extension(one_f, one_f, c1, vars.wire(4 * i + 2), t);
        const auto one = builder.one_extension();
        // 1·1·output − c, the same difference that constraint() returns.
        out.push_back(builder.arithmetic_extension(one_f, neg_one, one, vars.wire(4 * i + 3), c));
    }
    return out;
}

std::vector<WitnessGeneratorRef> ArithmeticGate::generators(std::size_t row,
                                                            std::span<const GoldilocksField> local_constants) const {
    // The coefficients come from the row's constants and are copied into each generator, whose
    // run_once reads only wires.
    const auto c0 = gate_util::constant_at(local_constants, 0);
    const auto c1 = gate_util::constant_at(local_constants, 1);
    std::vector<WitnessGeneratorRef> out;
    out.reserve(num_ops_);
    for (std::size_t i = 0; i < num_ops_; ++i) out.push_back(iop::generator::adapt(ArithmeticBaseGenerator{row, c0, c1, i}));
    return out;
}

std::vector<iop::target::Target> ArithmeticBaseGenerator::dependencies() const {
    using iop::target::Target;
    // The output wire 4i + 3 is absent because it is what run_once writes.
    return {Target::wire(row, 4 * i), Target::wire(row, 4 * i + 1), Target::wire(row, 4 * i + 2)};
}

platform::Status ArithmeticBaseGenerator::run_once(const iop::witness::PartitionWitness& w,
                                                   iop::generator::GeneratedValues& out) const {
    using iop::target::Target;
    const auto m0 = w.get_target(Target::wire(row, 4 * i));
    const auto m1 = w.get_target(Target::wire(row, 4 * i + 1));
    const auto addend = w.get_target(Target::wire(row, 4 * i + 2));
    // Same formula as the constraint, so the written output zeroes this operation's constraint;
    // e.g. i = 2 reads wires 8, 9, 10 and writes 11.
    out.set_target(Target::wire(row, 4 * i + 3), m0 * m1 * const_0 + addend * const_1);
    return {};
}

platform::Status ArithmeticBaseGenerator::serialize(std::vector<std::uint8_t>& out, const CommonCircuitData&) const {
    // Order is row, const_0, const_1, i, with the constants as canonical u64 values; a reader must
    // take them back in this order.
    gate_util::write_u64(out, row);
    gate_util::write_u64(out, const_0.canonical());
    gate_util::write_u64(out, const_1.canonical());
    gate_util::write_u64(out, i);
    return {};
}

std::string ArithmeticBaseGenerator::debug() const {
    return fmt::format("ArithmeticBaseGenerator {{ row: {}, const_0: {}, const_1: {}, i: {} }}", row, const_0, const_1,
                       i);
}

}  // namespace trovek::gates::arithmetic_base
