/*
 * Implements PoseidonMdsGate, whose outputs must equal the MDS layer applied to twelve two-limb
 * inputs. The extension form computes the layer inline as a circulant sum plus a diagonal term.
 * The base form and the generator call Poseidon::mds_layer_field. The circuit form rebuilds the
 * inline sum limb by limb with arithmetic_extension. Every form emits limb 0 and then limb 1 for
 * each output, giving 24 constraints. The generator reads wires 0 to 23 and writes wires 24 to 47.
 */
#include "trovek/gates/poseidon_mds.hpp"

#include "trovek/hash/poseidon.hpp"
#include "trovek/plonk/circuit_builder.hpp"

namespace trovek::gates::poseidon_mds {

using field::ExtensionAlgebra;
using hash::poseidon::Poseidon;
using hash::poseidon::SPONGE_WIDTH;
using hash::poseidon::StateOf;
using iop::ext_target::ExtensionAlgebraTarget;
namespace c = hash::poseidon_constants;

std::size_t PoseidonMdsGate::wire_input(std::size_t i) {
    // Element i occupies wires 2i and 2i+1. For example, input 5 uses wires 10 and 11.
    if (i >= SPONGE_WIDTH) platform::panic("assertion failed: i < SPONGE_WIDTH");
    return 2 * i;
}
std::size_t PoseidonMdsGate::wire_output(std::size_t i) {
    if (i >= SPONGE_WIDTH) platform::panic("assertion failed: i < SPONGE_WIDTH");
    // The outputs follow the 24 input wires, so output 5 starts at 2*12 + 10 = 34.
    return 2 * SPONGE_WIDTH + 2 * i;
}

std::string PoseidonMdsGate::id() const {
    return "PoseidonMdsGate(PhantomData<trovek_field::goldilocks_field::GoldilocksField>)<WIDTH=12>";
}

platform::Status PoseidonMdsGate::serialize(std::vector<std::uint8_t>&, const CommonCircuitData&) const { return {}; }

std::vector<QuadraticExtension> PoseidonMdsGate::eval_unfiltered(const EvaluationVars& vars) const {
    std::array<ExtensionAlgebra, SPONGE_WIDTH> inputs;
    for (std::size_t i = 0; i < SPONGE_WIDTH; ++i) inputs[i] = vars.wire_algebra(wire_input(i));
    std::vector<QuadraticExtension> out;
    out.reserve(24);
    for (std::size_t r = 0; r < SPONGE_WIDTH; ++r) {
        ExtensionAlgebra acc = ExtensionAlgebra::zero();
        for (std::size_t i = 0; i < SPONGE_WIDTH; ++i) {
            // Row r multiplies input (r+i) mod 12 by MDS_CIRCULANT[i]. For example, r = 10 and i =
            // 3 use input 1.
            acc = acc + inputs[(r + i) % SPONGE_WIDTH].scalar_mul(QuadraticExtension(GoldilocksField(c::MDS_CIRCULANT[i])));
        }
        // Input r gets an extra term with MDS_DIAGONAL[r], on top of the circulant sum.
        acc = acc + inputs[r].scalar_mul(QuadraticExtension(GoldilocksField(c::MDS_DIAGONAL[r])));
        const ExtensionAlgebra diff = vars.wire_algebra(wire_output(r)) - acc;
        out.push_back(diff.e0);
        out.push_back(diff.e1);
    }
    return out;
}

void PoseidonMdsGate::eval_unfiltered_base_one(const EvaluationVarsBase& vars, StridedConstraintConsumer& out) const {
    StateOf<QuadraticExtension> inputs;
    for (std::size_t i = 0; i < SPONGE_WIDTH; ++i) inputs[i] = vars.wire_ext(wire_input(i));
    // This form uses the library's layer instead of the inline sum. The two must give equal
    // results for the constraint forms to agree.
    const auto computed = Poseidon::mds_layer_field(inputs);
    for (std::size_t r = 0; r < SPONGE_WIDTH; ++r) {
        const QuadraticExtension diff = vars.wire_ext(wire_output(r)) - computed[r];
        // Limb order matches eval_unfiltered, so constraint indices line up.
        out.one(diff.c0);
        out.one(diff.c1);
    }
}

std::vector<ExtensionTarget> PoseidonMdsGate::eval_unfiltered_circuit(CircuitBuilder& builder,
                                                                      const EvaluationTargets& vars) const {
    const GoldilocksField one = GoldilocksField::one();
    std::array<ExtensionAlgebraTarget, SPONGE_WIDTH> inputs;
    for (std::size_t i = 0; i < SPONGE_WIDTH; ++i) inputs[i] = vars.wire_algebra(wire_input(i));
    // Scalar multiply-add limb by limb: acc_k += coeff * input_k.
    auto scalar_mul_add = [&](std::uint64_t coeff, const ExtensionAlgebraTarget& x, ExtensionAlgebraTarget acc) {
        // Makes one constant target per call. Both limbs reuse it, since multiplying by a base
        // scalar acts on each limb separately.
        const auto k = builder.constant_extension(QuadraticExtension(GoldilocksField(coeff)));
        for (std::size_t limb = 0; limb < 2; ++limb) {
            acc.components[limb] =
                builder.arithmetic_extension(one, one, k, x.components[limb], acc.components[limb]);
        }
        return acc;
    };
    std::array<ExtensionAlgebraTarget, SPONGE_WIDTH> computed;
    // Prefilled so every slot holds a valid target before the loop assigns it.
    computed.fill(builder.constant_ext_algebra(ExtensionAlgebra::zero()));
    for (std::size_t r = 0; r < SPONGE_WIDTH; ++r) {
        ExtensionAlgebraTarget acc = builder.constant_ext_algebra(ExtensionAlgebra::zero());
        for (std::size_t i = 0; i < SPONGE_WIDTH; ++i) {
            // Uses the same index pattern as eval_unfiltered: the circulant term first, the
            // diagonal term after.
            acc = scalar_mul_add(c::MDS_CIRCULANT[i], inputs[(r + i) % SPONGE_WIDTH], acc);
        }
        computed[r] = scalar_mul_add(c::MDS_DIAGONAL[r], inputs[r], acc);
    }
    std::vector<ExtensionTarget> out;
    out.reserve(24);
    for (std::size_t r = 0; r < SPONGE_WIDTH; ++r) {
        // Computes output minus computed and splits the difference into its two limb constraints.
        const auto diff = builder.sub_ext_algebra(vars.wire_algebra(wire_output(r)), computed[r]);
        out.push_back(diff.components[0]);
        out.push_back(diff.components[1]);
    }
    return out;
}

std::vector<WitnessGeneratorRef> PoseidonMdsGate::generators(std::size_t row, std::span<const GoldilocksField>) const {
    std::vector<WitnessGeneratorRef> out;
    out.push_back(iop::generator::adapt(PoseidonMdsGenerator{row}));
    return out;
}

std::vector<Target> PoseidonMdsGenerator::dependencies() const {
    // All 24 input wires. The output wires from 24 onward are produced, not awaited.
    return Target::wires_from_range(row, 0, 2 * SPONGE_WIDTH);
}

platform::Status PoseidonMdsGenerator::run_once(const PartitionWitness& witness, GeneratedValues& out) const {
    StateOf<QuadraticExtension> inputs;
    for (std::size_t i = 0; i < SPONGE_WIDTH; ++i) {
        const std::size_t w = PoseidonMdsGate::wire_input(i);
        // from_range(row, w, w + 2) covers element i's two limb wires.
        inputs[i] = witness.get_extension_target(ExtensionTarget::from_range(row, w, w + 2));
    }
    const auto outputs = Poseidon::mds_layer_field(inputs);
    for (std::size_t r = 0; r < SPONGE_WIDTH; ++r) {
        const std::size_t w = PoseidonMdsGate::wire_output(r);
        out.set_extension_target(ExtensionTarget::from_range(row, w, w + 2), outputs[r]);
    }
    return {};
}

platform::Status PoseidonMdsGenerator::serialize(std::vector<std::uint8_t>& out, const CommonCircuitData&) const {
    iop::generator::detail::write_u64(out, row);
    return {};
}

const GateRef& poseidon_mds_gate() {
    // Built once on the first call and shared by reference afterward.
    static const GateRef gate = GateRef::make<PoseidonMdsGate>();
    return gate;
}

}  // namespace trovek::gates::poseidon_mds
