/*
 * Implements the random-access gate's three evaluation forms, its serialization and its per-copy
 * witness generator. The two value forms pass wire, constant and emit accessors to the shared
 * eval_constraints template. The circuit form rebuilds the same constraint sequence with builder
 * arithmetic, so all three stay in one order. generators adds one RandomAccessGenerator per copy.
 * Each reads the index and the list items, then writes the claimed element and the index bits.
 */
#include "trovek/gates/random_access.hpp"

#include "trovek/iop/builtin_generators.hpp"
#include "trovek/plonk/circuit_builder.hpp"

namespace trovek::gates::random_access {

std::string RandomAccessGate::debug() const {
    return fmt::format(
        "RandomAccessGate {{ bits: {}, num_copies: {}, num_extra_constants: {}, _phantom: "
        "PhantomData<trovek_field::goldilocks_field::GoldilocksField> }}",
        shape_.bits, shape_.num_copies, shape_.num_extra_constants);
}

// Appending to the debug text makes gates that differ in any shape field get different ids.
std::string RandomAccessGate::id() const { return debug() + "<D=2>"; }

platform::Status RandomAccessGate::serialize(std::vector<std::uint8_t>& out, const CommonCircuitData&) const {
    using iop::generator::detail::write_u64;
    // The fields are written as u64 in this fixed order, so a reader must take them back in the
    // same order.
    write_u64(out, shape_.bits);
    write_u64(out, shape_.num_copies);
    write_u64(out, shape_.num_extra_constants);
    return {};
}

std::vector<QuadraticExtension> RandomAccessGate::eval_unfiltered(const EvaluationVars& vars) const {
    std::vector<QuadraticExtension> out;
    out.reserve(shape_.num_constraints());
    eval_constraints<QuadraticExtension>(
        shape_, [&](std::size_t j) { return vars.wire(j); }, [&](std::size_t j) { return vars.constant(j); },
        [&](QuadraticExtension v) { out.push_back(v); });
    return out;
}

void RandomAccessGate::eval_unfiltered_base_packed(const EvaluationVarsBase& vars,
                                                   StridedConstraintConsumer& out) const {
    eval_constraints<GoldilocksField>(
        shape_, [&](std::size_t j) { return vars.wire(j); }, [&](std::size_t j) { return vars.constant(j); },
        [&](GoldilocksField v) { out.one(v); });
}

std::vector<ExtensionTarget> RandomAccessGate::eval_unfiltered_circuit(CircuitBuilder& builder,
                                                                       const EvaluationTargets& vars) const {
    const GoldilocksField one = GoldilocksField::one();
    const GoldilocksField neg_one = GoldilocksField::neg_one();
    const RandomAccessShape& s = shape_;
    std::vector<ExtensionTarget> out;
    out.reserve(s.num_constraints());
    const ExtensionTarget zero = builder.zero_extension();
    const ExtensionTarget two = builder.two_extension();
    // This vector is reused across copies and fully overwritten at the start of each copy.
    std::vector<ExtensionTarget> bits(s.bits);
    std::vector<ExtensionTarget> items;
    for (std::size_t copy = 0; copy < s.num_copies; ++copy) {
        const ExtensionTarget access_index = vars.wire(s.wire_access_index(copy));
        const ExtensionTarget claimed = vars.wire(s.wire_claimed_element(copy));
        for (std::size_t i = 0; i < s.bits; ++i) bits[i] = vars.wire(s.wire_bit(i, copy));
        // b · b − b is the booleanity check b(b − 1) of the value form.
        for (const auto& b : bits) out.push_back(builder.arithmetic_extension(one, neg_one, b, b, b));
        ExtensionTarget acc = zero;
        // Horner from the most significant bit: acc = 2 · acc + bit. For bits[0] = 1 and bits[1] =
        // 0, acc goes 0, then 0, then 1, giving index 1.
        for (std::size_t i = s.bits; i-- > 0;) acc = builder.arithmetic_extension(one, one, acc, two, bits[i]);
        {
            const auto o = builder.one_extension();
            // one · acc − access_index forces the bits to spell the access index.
            out.push_back(builder.arithmetic_extension(one, neg_one, o, acc, access_index));
        }
        // The folding shrinks items to one entry, so each copy restores the full 2^bits length.
        items.resize(s.vec_size());
        for (std::size_t i = 0; i < s.vec_size(); ++i) items[i] = vars.wire(s.wire_list_item(i, copy));
        for (const auto& b : bits) {
            const std::size_t half = items.size() / 2;
            for (std::size_t j = 0; j < half; ++j) {
                const ExtensionTarget x = items[2 * j];
                const ExtensionTarget y = items[2 * j + 1];
                // t = b · x − x, and the next line gives b · y − t = x + b(y − x), the value
                // form's interpolation. Writing items[j] while reading 2j and 2j + 1 never
                // overwrites an unread entry, because j ≤ 2j. For example, [a, b, c, d] with index
                // 2 (bits 0, 1) folds to [a, c] and then to c.
                const ExtensionTarget t = builder.arithmetic_extension(one, neg_one, b, x, x);
                items[j] = builder.arithmetic_extension(one, neg_one, b, y, t);
            }
            items.resize(half);
        }
        const auto o = builder.one_extension();
        // The last surviving item must equal the claimed element.
        out.push_back(builder.arithmetic_extension(one, neg_one, o, items[0], claimed));
    }
    for (std::size_t j = 0; j < s.num_extra_constants; ++j) {
        const auto o = builder.one_extension();
        // 1 · constant(j) − wire matches the value form's constant-minus-wire sign.
        out.push_back(builder.arithmetic_extension(one, neg_one, o, vars.constant(j), vars.wire(s.wire_extra_constant(j))));
    }
    return out;
}

std::vector<WitnessGeneratorRef> RandomAccessGate::generators(std::size_t row, std::span<const GoldilocksField>) const {
    std::vector<WitnessGeneratorRef> out;
    for (std::size_t copy = 0; copy < shape_.num_copies; ++copy) {
        // Each generator writes only its own copy's claimed element and bits.
        out.push_back(iop::generator::adapt(RandomAccessGenerator{row, shape_, copy}));
    }
    return out;
}

std::vector<gate::ConstantWire> RandomAccessGate::extra_constant_wires() const {
    std::vector<gate::ConstantWire> out;
    // Pairs constant slot j with the routed wire it is bound to.
    for (std::size_t j = 0; j < shape_.num_extra_constants; ++j) out.emplace_back(j, shape_.wire_extra_constant(j));
    return out;
}

std::vector<Target> RandomAccessGenerator::dependencies() const {
    std::vector<Target> deps;
    deps.reserve(1 + gate.vec_size());
    deps.push_back(Target::wire(row, gate.wire_access_index(copy)));
    for (std::size_t i = 0; i < gate.vec_size(); ++i) deps.push_back(Target::wire(row, gate.wire_list_item(i, copy)));
    return deps;
}

platform::Status RandomAccessGenerator::run_once(const PartitionWitness& witness, GeneratedValues& out) const {
    // A field value whose canonical form is 2^bits or more is rejected before any list wire is
    // read.
    const std::uint64_t index = witness.get_target(Target::wire(row, gate.wire_access_index(copy))).canonical();
    if (index >= gate.vec_size()) {
        return platform::failf("Random access index {} is out of range for a list of {} items", index,
                               gate.vec_size());
    }
    out.set_target(Target::wire(row, gate.wire_claimed_element(copy)),
                   witness.get_target(Target::wire(row, gate.wire_list_item(index, copy))));
    for (std::size_t i = 0; i < gate.bits; ++i) {
        // Bit i is (index >> i) & 1, least significant first; index 5 with 3 bits gives 1, 0, 1.
        out.set_target(Target::wire(row, gate.wire_bit(i, copy)), GoldilocksField((index >> i) & 1));
    }
    return {};
}

platform::Status RandomAccessGenerator::serialize(std::vector<std::uint8_t>& out, const CommonCircuitData&) const {
    using iop::generator::detail::write_u64;
    // Written as row, copy, then the three shape fields, all as u64.
    write_u64(out, row);
    write_u64(out, copy);
    write_u64(out, gate.bits);
    write_u64(out, gate.num_copies);
    write_u64(out, gate.num_extra_constants);
    return {};
}

std::string RandomAccessGenerator::debug() const {
    // Builds a gate from the stored shape only to reuse its debug text.
    return fmt::format("RandomAccessGenerator {{ row: {}, gate: {}, copy: {} }}", row, RandomAccessGate(gate).debug(),
                       copy);
}

}  // namespace trovek::gates::random_access
