// One suite over every gate of this layer: the evaluation forms agree, the
// generators satisfy the constraints, a changed wire breaks them, and the
// circuit form computes the native values.
#include <functional>
#include <random>

#include <gtest/gtest.h>

#include "trovek/gates/arithmetic_base.hpp"
#include "trovek/gates/arithmetic_extension.hpp"
#include "trovek/gates/base_sum.hpp"
#include "trovek/gates/constant.hpp"
#include "trovek/gates/exponentiation.hpp"
#include "trovek/gates/multiplication_extension.hpp"
#include "trovek/gates/noop.hpp"
#include "trovek/gates/public_input.hpp"
#include "trovek/gates/reducing.hpp"
#include "trovek/gates/reducing_extension.hpp"
#include "trovek/plonk/circuit_check.hpp"

namespace trovek::gates {
namespace {

using field::GoldilocksField;
using field::QuadraticExtension;
using gate::GateRef;
using iop::target::Target;
using plonk::circuit_builder::CircuitBuilder;
using plonk::circuit_data::CircuitConfig;
using F = GoldilocksField;
using E = QuadraticExtension;

// The fixed seed makes every run draw the same values. Each fixture is built anew per test, so
// every test starts from this seed. field() reduces the raw draw below ORDER.
struct Rng {
    std::mt19937_64 gen{12345};
    F field() { return F(gen() % F::ORDER); }
    E ext() { return E(field(), field()); }
    bool bit() { return gen() & 1; }
};

// How to fill a row's generator inputs so that the row can be satisfied.
enum class Inputs { Random, Bits, SmallSum, ConstantWires, HashWires, None };

// One parameterised case: the gate under test and the way its generator inputs are filled.
struct Case {
    const char* name;
    GateRef gate;
    Inputs inputs;
};

// gtest calls this to name a failing case by its label instead of dumping bytes.
void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }

// Small instances of every gate, two sizes where the size changes the layout, each paired with
// inputs that the gate's generators can complete.
std::vector<Case> cases() {
    return {
        {"noop", GateRef::make<noop::NoopGate>(), Inputs::None},
        {"constant", GateRef::make<constant::ConstantGate>(2), Inputs::ConstantWires},
        {"public_input", GateRef::make<public_input::PublicInputGate>(), Inputs::HashWires},
        {"arithmetic", GateRef::make<arithmetic_base::ArithmeticGate>(3), Inputs::Random},
        {"arithmetic_extension", GateRef::make<arithmetic_extension::ArithmeticExtensionGate>(2), Inputs::Random},
        {"mul_extension", GateRef::make<multiplication_extension::MulExtensionGate>(2), Inputs::Random},
        {"base_sum_4", GateRef::make<base_sum::BaseSumGate>(4), Inputs::SmallSum},
        {"base_sum_36", GateRef::make<base_sum::BaseSumGate>(36), Inputs::SmallSum},
        {"exponentiation", GateRef::make<exponentiation::ExponentiationGate>(3), Inputs::Bits},
        {"reducing_1", GateRef::make<reducing::ReducingGate>(1), Inputs::Random},
        {"reducing_3", GateRef::make<reducing::ReducingGate>(3), Inputs::Random},
        {"reducing_extension_2", GateRef::make<reducing_extension::ReducingExtensionGate>(2), Inputs::Random},
    };
}

class GateSuite : public ::testing::TestWithParam<Case> {
protected:
    Rng rng;
    // Fixed hash that evaluations receive. HashWires copies it into wires 0–3 so the public-input
    // constraints can hold.
    plonk::vars::HashOut hash{{F(11), F(12), F(13), F(14)}};

    std::vector<F> random_values(std::size_t n) {
        std::vector<F> v(n);
        for (auto& x : v) x = rng.field();
        return v;
    }

    // A row that the gate's generators fill from inputs chosen per case.
    std::pair<std::vector<F>, std::vector<F>> satisfied_row() {
        // Builds one satisfied row: seed the inputs according to the case, run the generators,
        // then read back every wire.
        const auto& c = GetParam();
        const auto& g = *c.gate;
        std::vector<F> constants = random_values(g.num_constants());
        std::vector<std::size_t> rep(g.num_wires());
        // Each wire is its own representative, so the single row's wires stay independent in the
        // partition witness.
        for (std::size_t i = 0; i < rep.size(); ++i) rep[i] = i;
        iop::witness::PartitionWitness w(rep, g.num_wires(), 1);
        // store_checked is asserted so a conflicting second value fails the test. The ASSERT only
        // leaves the lambda.
        auto set = [&](std::size_t col, F v) { ASSERT_TRUE(w.store_checked(col, Target::wire(0, col), v)); };
        switch (c.inputs) {
            case Inputs::None: break;
            case Inputs::ConstantWires:
                // The constant gate's wire i must equal constant i, so the wires copy the random
                // constants.
                for (std::size_t i = 0; i < g.num_wires(); ++i) set(i, constants[i]);
                break;
            case Inputs::HashWires:
                for (std::size_t i = 0; i < 4; ++i) set(i, hash.elements[i]);
                break;
            case Inputs::SmallSum: {
                // Wire 0 is the summed value and the other wires are limbs. Masking to `limbs`
                // bits keeps it decomposable: 4 limbs give a value below 16.
                const auto limbs = g.num_wires() - 1;
                set(0, F(rng.gen() & ((std::uint64_t{1} << limbs) - 1)));
                break;
            }
            case Inputs::Bits: {
                // Wire 0 holds the base, and wires 1 to num_power_bits hold 0/1 exponent bits.
                const auto* e = c.gate.as<exponentiation::ExponentiationGate>();
                set(0, rng.field());
                for (std::size_t k = 0; k < e->num_power_bits(); ++k) set(1 + k, F(rng.bit() ? 1 : 0));
                break;
            }
            case Inputs::Random:
                for (const auto& gen : g.generators(0, constants)) {
                    const auto* any = gen.get();
                    // Every wire that a generator watches and that is still unset gets a random
                    // value. Its outputs are then filled by the run below.
                    for (const Target& t : any->watch_list()) {
                        if (!w.try_get_target(t)) set(t.as_wire().column, rng.field());
                    }
                }
                break;
        }
        // Each generator runs once in list order and must report completion. Its outputs are
        // stored back through the checked setter.
        for (const auto& gen : g.generators(0, constants)) {
            iop::generator::GeneratedValues out;
            const auto done = gen->run(w, out);
            EXPECT_TRUE(done && *done) << gen->id();
            for (const auto& [t, v] : out.target_values) set(t.as_wire().column, v);
        }
        std::vector<F> wires(g.num_wires());
        // Wires that no generator wrote read as zero.
        for (std::size_t i = 0; i < wires.size(); ++i) wires[i] = w.try_get_target(Target::wire(0, i)).value_or(F::zero());
        return {constants, wires};
    }

    // Lifts base values into the extension, so any gate constraint should come out with a zero
    // second limb.
    std::vector<E> ext_eval(const std::vector<F>& constants, const std::vector<F>& wires) {
        const std::vector<E> ce(constants.begin(), constants.end());
        const std::vector<E> we(wires.begin(), wires.end());
        return GetParam().gate->eval_unfiltered(plonk::vars::EvaluationVars{ce, we, &hash});
    }

    std::vector<F> base_eval(const std::vector<F>& constants, const std::vector<F>& wires) {
        // A batch of one point, so the base form returns exactly one value per constraint.
        return GetParam().gate->eval_unfiltered_base_batch(plonk::vars::EvaluationVarsBaseBatch{1, constants, wires, &hash});
    }
};

// For each constraint on random rows, the base form must equal limb 0 of the extension form and
// limb 1 must be zero.
TEST_P(GateSuite, BaseFormIsLimbZeroOfExtensionForm) {
    const auto& g = *GetParam().gate;
    for (int trial = 0; trial < 3; ++trial) {
        const auto constants = random_values(g.num_constants());
        const auto wires = random_values(g.num_wires());
        const auto ext = ext_eval(constants, wires);
        const auto base = base_eval(constants, wires);
        ASSERT_EQ(ext.size(), g.num_constraints());
        ASSERT_EQ(base.size(), g.num_constraints());
        for (std::size_t k = 0; k < ext.size(); ++k) {
            EXPECT_EQ(base[k], ext[k].c0) << k;
            EXPECT_EQ(ext[k].c1, F::zero()) << k;
        }
    }
}

TEST_P(GateSuite, BatchedFormEqualsPointForm) {
    const auto& g = *GetParam().gate;
    constexpr std::size_t n = 4;
    constexpr std::size_t num_selectors = 2;
    // Column-major batch: two selector columns, then the gate constants.
    const auto constants = random_values((num_selectors + g.num_constants()) * n);
    const auto wires = random_values(g.num_wires() * n);
    const plonk::vars::EvaluationVarsBaseBatch batch{n, constants, wires, &hash};
    // The unfiltered form drops the two selector columns. The filtered form sees them and receives
    // the same filter arguments as the point form below.
    const auto unfiltered = g.eval_unfiltered_base_batch(batch.remove_prefix(num_selectors));
    const gate::IndexRange group{0, 3};
    const auto filtered = g.eval_filtered_base_batch(batch, 1, 1, group, num_selectors, 0);
    ASSERT_EQ(unfiltered.size(), g.num_constraints() * n);
    ASSERT_EQ(filtered.size(), g.num_constraints() * n);
    for (std::size_t k = 0; k < n; ++k) {
        std::vector<F> cs, ws;
        for (std::size_t j = 0; j < num_selectors + g.num_constants(); ++j) cs.push_back(constants[j * n + k]);
        for (std::size_t j = 0; j < g.num_wires(); ++j) ws.push_back(wires[j * n + k]);
        const std::vector<F> own(cs.begin() + num_selectors, cs.end());
        const auto point = base_eval(own, ws);
        const std::vector<E> ce(cs.begin(), cs.end());
        const std::vector<E> we(ws.begin(), ws.end());
        const auto point_filtered =
            g.eval_filtered(plonk::vars::EvaluationVars{ce, we, &hash}, 1, 1, group, num_selectors, 0);
        for (std::size_t c = 0; c < g.num_constraints(); ++c) {
            EXPECT_EQ(unfiltered[c * n + k], point[c]);
            EXPECT_EQ(E(filtered[c * n + k]), point_filtered[c]);
        }
    }
}

// Constraints vanish on the generated row. Adding 3 to any single wire must break at least one of
// them, so every wire is constrained. The noop gate has no wires, so its loop is empty.
TEST_P(GateSuite, GeneratorsSatisfyAndAChangedWireBreaks) {
    const auto& g = *GetParam().gate;
    const auto [constants, wires] = satisfied_row();
    for (const auto& v : ext_eval(constants, wires)) EXPECT_TRUE(v.is_zero());
    for (const auto& v : base_eval(constants, wires)) EXPECT_TRUE(v.is_zero());
    for (std::size_t j = 0; j < g.num_wires(); ++j) {
        auto changed = wires;
        changed[j] += F(3);
        const auto values = base_eval(constants, changed);
        EXPECT_TRUE(std::any_of(values.begin(), values.end(), [](F v) { return !v.is_zero(); })) << "wire " << j;
    }
}

TEST_P(GateSuite, CircuitFormComputesTheNativeValues) {
    const auto& g = *GetParam().gate;
    CircuitBuilder b(CircuitConfig::recursion_circuit_1());
    constexpr std::size_t num_selectors = 2;
    const auto const_targets = b.add_virtual_extension_targets(num_selectors + g.num_constants());
    const auto wire_targets = b.add_virtual_extension_targets(g.num_wires());
    const auto hash_targets = b.add_virtual_hash();
    const plonk::vars::EvaluationTargets vars{const_targets, wire_targets, hash_targets};
    const auto unfiltered = g.eval_unfiltered_circuit(b, vars.remove_prefix(num_selectors));
    // One position more than the constraint count, all starting at zero. The filtered results
    // accumulate into these positions, and the extra last one must stay zero.
    std::vector<iop::ext_target::ExtensionTarget> combined(g.num_constraints() + 1);
    const auto zero = b.zero_extension();
    for (auto& c : combined) c = zero;
    g.eval_filtered_circuit(b, vars, 1, 1, gate::IndexRange{0, 3}, num_selectors, 0, combined);

    // Random extension values everywhere (the selector of gate 1 included).
    iop::witness::PartialWitness pw;
    std::vector<E> cs, ws;
    for (const auto& t : const_targets) {
        cs.push_back(rng.ext());
        ASSERT_TRUE(pw.set_extension_target(t, cs.back()));
    }
    for (const auto& t : wire_targets) {
        ws.push_back(rng.ext());
        ASSERT_TRUE(pw.set_extension_target(t, ws.back()));
    }
    plonk::vars::HashOut h;
    for (std::size_t i = 0; i < 4; ++i) {
        h.elements[i] = rng.field();
        ASSERT_TRUE(pw.set_target(hash_targets.elements[i], h.elements[i]));
    }
    const plonk::vars::EvaluationVars native{cs, ws, &h};
    const auto expected = g.eval_unfiltered(native.remove_prefix(num_selectors));
    const auto expected_filtered = g.eval_filtered(native, 1, 1, gate::IndexRange{0, 3}, num_selectors, 0);

    // Witness generation fills every target and checks the gate and copy constraints of the rows
    // that the circuit form added.
    const auto checked = plonk::circuit_check::check_circuit(std::move(b), std::move(pw));
    ASSERT_TRUE(checked) << checked.error().message();
    // Targets are read either from the wire table by column and row or from the virtual values by
    // index.
    auto value = [&](const Target& t) {
        return t.is_wire() ? checked->witness.wire_values[t.as_wire().column][t.as_wire().row]
                           : checked->virtual_values[t.index()];
    };
    auto ext_value = [&](const iop::ext_target::ExtensionTarget& t) { return E(value(t.limbs[0]), value(t.limbs[1])); };
    ASSERT_EQ(unfiltered.size(), expected.size());
    for (std::size_t k = 0; k < expected.size(); ++k) EXPECT_EQ(ext_value(unfiltered[k]), expected[k]) << k;
    for (std::size_t k = 0; k < expected.size(); ++k) EXPECT_EQ(ext_value(combined[k]), expected_filtered[k]) << k;
    EXPECT_EQ(ext_value(combined.back()), E::zero());
}

// The case label becomes the test name suffix.
INSTANTIATE_TEST_SUITE_P(AllGates, GateSuite, ::testing::ValuesIn(cases()),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace trovek::gates
