// The in-circuit Poseidon sponge, hash_or_noop, random access, the Poseidon
// circuit layers and the recursive challenger, checked through witness
// generation against the native hasher, permutation and challenger.
#include <gtest/gtest.h>

#include <random>

#include "platform/testing/expect_panic.hpp"
#include "trovek/gadgets/poseidon_circuit.hpp"
#include "trovek/gadgets/recursive_challenger.hpp"
#include "trovek/gates/poseidon.hpp"
#include "trovek/gates/poseidon_mds.hpp"
#include "trovek/gates/random_access.hpp"
#include "trovek/gates/tests/circuit_eval.hpp"
#include "trovek/hash/poseidon.hpp"
#include "trovek/iop/challenger.hpp"

namespace trovek::gadgets {
namespace {

using field::GoldilocksField;
using field::QuadraticExtension;
using gates::testing::CircuitRun;
using gates::testing::run_circuit;
using iop::ext_target::ExtensionTarget;
using iop::target::Target;
using iop::witness::PartialWitness;
using plonk::circuit_builder::CircuitBuilder;
using plonk::circuit_data::CircuitConfig;
using F = GoldilocksField;
using E = QuadraticExtension;

// Reduces the 64-bit generator output by remainder into the field's range.
F rand_f(std::mt19937_64& rng) { return F(rng() % F::ORDER); }

// Requires an exact id match, unlike the prefix match in the other test file.
std::size_t count_rows(const CircuitBuilder& b, const std::string& id) {
    std::size_t n = 0;
    for (const auto& inst : b.instances) n += inst.gate.id() == id;
    return n;
}

const std::string& poseidon_id() { return gates::poseidon::poseidon_gate().id(); }

// Fresh virtual targets holding random values.
std::vector<Target> inputs_with_values(CircuitBuilder& b, std::size_t n, std::vector<F>& values, PartialWitness& pw,
                                       std::mt19937_64& rng) {
    const auto ts = b.add_virtual_targets(n);
    values.resize(n);
    for (std::size_t i = 0; i < n; ++i) {
        values[i] = rand_f(rng);
        // EXPECT is used because gtest's ASSERT macros can only appear in functions returning
        // void.
        EXPECT_TRUE(pw.set_target(ts[i], values[i]).has_value());
    }
    return ts;
}

TEST(HashGadgetsTest, SpongeMatchesTheNativeSponge) {
    std::mt19937_64 rng(1);
    for (std::size_t n : {0, 1, 5, 8, 9, 16, 17}) {
        CircuitBuilder b(CircuitConfig::recursion_circuit_1());
        PartialWitness pw;
        std::vector<F> values;
        const auto ts = inputs_with_values(b, n, values, pw, rng);
        const auto out = b.hash_n_to_m_no_pad(ts, 4);
        ASSERT_EQ(out.size(), 4u);
        const Target zero = b.zero();
        // The rate is eight inputs per row: 0 inputs give no rows, 8 give one, 9 give two and 17
        // give three.
        EXPECT_EQ(count_rows(b, poseidon_id()), (n + 7) / 8) << n;
        CircuitRun run;
        ASSERT_TRUE(run_circuit(b, std::move(pw), run).has_value());
        const auto expected = hash::poseidon::PoseidonHash::hash_no_pad(values);
        for (std::size_t i = 0; i < 4; ++i) EXPECT_EQ(run.value(out[i]), expected.elements[i]) << n;
        if (n == 0) {
            // With no input, no permutation runs and every output is the zero target.
            for (const auto& t : out) EXPECT_EQ(t, zero);
        }
    }
}

TEST(HashGadgetsTest, SqueezingPastTheRatePermutesAgain) {
    std::mt19937_64 rng(2);
    CircuitBuilder b(CircuitConfig::recursion_circuit_1());
    PartialWitness pw;
    std::vector<F> values;
    const auto ts = inputs_with_values(b, 3, values, pw, rng);
    const auto out = b.hash_n_to_m_no_pad(ts, 10);
    // Ten outputs exceed the eight-element rate, so a second permutation row is added.
    EXPECT_EQ(count_rows(b, poseidon_id()), 2u);
    CircuitRun run;
    ASSERT_TRUE(run_circuit(b, std::move(pw), run).has_value());
    hash::poseidon::State s{};
    // Native replay: the three inputs overwrite the zero state, then the state is permuted.
    for (std::size_t i = 0; i < 3; ++i) s[i] = values[i];
    s = hash::poseidon::Poseidon::poseidon(s);
    for (std::size_t i = 0; i < 8; ++i) EXPECT_EQ(run.value(out[i]), s[i]);
    s = hash::poseidon::Poseidon::poseidon(s);
    // Outputs 8 and 9 come from the first two elements after the second permutation.
    EXPECT_EQ(run.value(out[8]), s[0]);
    EXPECT_EQ(run.value(out[9]), s[1]);
}

TEST(HashGadgetsTest, HashOrNoop) {
    std::mt19937_64 rng(3);
    CircuitBuilder b(CircuitConfig::recursion_circuit_1());
    PartialWitness pw;
    std::vector<F> three, five;
    const auto t3 = inputs_with_values(b, 3, three, pw, rng);
    const auto h3 = b.hash_or_noop(t3);
    // Four or fewer inputs add no gate: they are returned directly, padded with zero.
    EXPECT_EQ(b.num_gates(), 0u);
    EXPECT_EQ(h3.elements[0], t3[0]);
    EXPECT_EQ(h3.elements[2], t3[2]);
    EXPECT_EQ(h3.elements[3], b.zero());
    const auto t5 = inputs_with_values(b, 5, five, pw, rng);
    const auto h5 = b.hash_or_noop(t5);
    ASSERT_EQ(b.num_gates(), 1u);
    // The row's inputs are the five targets and seven zeros.
    std::size_t zero_inputs = 0;
    for (const auto& cc : b.copy_constraints) {
        // Only copies from the zero target into columns below 12 count as padded inputs.
        if (cc.pair.first == b.zero() && cc.pair.second.is_wire() && cc.pair.second.as_wire().column < 12) ++zero_inputs;
    }
    // Five real inputs leave 12 - 5 = 7 zero inputs.
    EXPECT_EQ(zero_inputs, 7u);
    CircuitRun run;
    ASSERT_TRUE(run_circuit(b, std::move(pw), run).has_value());
    const auto expected = hash::poseidon::PoseidonHash::hash_or_noop(five);
    for (std::size_t i = 0; i < 4; ++i) EXPECT_EQ(run.value(h5.elements[i]), expected.elements[i]);
}

TEST(PoseidonCircuitTest, PermuteSwappedIsOneRowAndThirteenCopies) {
    CircuitBuilder b(CircuitConfig::recursion_circuit_1());
    poseidon_circuit::TargetState in;
    for (auto& t : in) t = b.add_virtual_target();
    const auto swap = iop::target::BoolTarget::new_unsafe(b.add_virtual_target());
    const auto out = poseidon_circuit::permute_swapped(b, in, swap);
    EXPECT_EQ(b.num_gates(), 1u);
    ASSERT_EQ(b.copy_constraints.size(), 13u);
    // The swap flag is the first copy and lands in column 24; outputs occupy columns 12 to 23.
    EXPECT_EQ(b.copy_constraints[0].pair, std::make_pair(swap.target, Target::wire(0, 24)));
    EXPECT_EQ(out[0], Target::wire(0, 12));
    EXPECT_EQ(out[11], Target::wire(0, 23));
}

TEST(PoseidonCircuitTest, MdsLayerMatchesTheNativeLayerOnBothPaths) {
    std::mt19937_64 rng(4);
    for (const auto& config : {CircuitConfig::recursion_circuit_1(), CircuitConfig::standard_recursion_config()}) {
        CircuitBuilder b(config);
        PartialWitness pw;
        poseidon_circuit::ExtState state;
        hash::poseidon::StateOf<E> values;
        for (std::size_t i = 0; i < 12; ++i) {
            state[i] = b.add_virtual_extension_target();
            values[i] = E(rand_f(rng), rand_f(rng));
            ASSERT_TRUE(pw.set_extension_target(state[i], values[i]).has_value());
        }
        const std::size_t copies_before = b.copy_constraints.size();
        const auto out = poseidon_circuit::mds_layer_circuit(b, state);
        // The gate path is taken only with at least 48 routed wires; otherwise no MDS row appears.
        const bool gate_path = config.num_routed_wires >= 48;
        EXPECT_EQ(count_rows(b, gates::poseidon_mds::poseidon_mds_gate().id()), gate_path ? 1u : 0u);
        if (gate_path) {
            EXPECT_EQ(b.num_gates(), 1u);
            // The gate path adds 24 copies, twice the 12 two-limb extension inputs.
            EXPECT_EQ(b.copy_constraints.size() - copies_before, 24u);
        }
        CircuitRun run;
        ASSERT_TRUE(run_circuit(b, std::move(pw), run).has_value());
        const auto expected = hash::poseidon::Poseidon::mds_layer_field(values);
        // Both paths must match the native MDS layer over extension values.
        for (std::size_t i = 0; i < 12; ++i) EXPECT_EQ(run.value(out[i]), expected[i]);
    }
}

TEST(RandomAccessGadgetTest, PaddingCopiesAndRows) {
    std::mt19937_64 rng(5);
    CircuitBuilder b(CircuitConfig::recursion_circuit_1());
    PartialWitness pw;
    std::vector<F> values;
    const auto list = inputs_with_values(b, 5, values, pw, rng);
    std::vector<Target> picked;
    std::vector<Target> indices;
    for (std::uint64_t i = 0; i < 8; ++i) {
        const Target idx = b.add_virtual_target();
        ASSERT_TRUE(pw.set_target(idx, F(i)).has_value());
        indices.push_back(idx);
        picked.push_back(b.random_access(idx, list));
    }
    // Eight selections of 8 (padded) items, three copies per row.
    EXPECT_EQ(b.num_gates(), 3u);
    const auto* g = b.instances[0].gate.as<gates::random_access::RandomAccessGate>();
    ASSERT_NE(g, nullptr);
    EXPECT_EQ(g->shape().bits, 3u);
    EXPECT_EQ(g->shape().num_copies, 3u);
    CircuitRun run;
    ASSERT_TRUE(run_circuit(b, std::move(pw), run).has_value());
    // Indices 5 to 7 fall on the padding, which reads as the last item, values[4].
    for (std::size_t i = 0; i < 8; ++i) EXPECT_EQ(run.value(picked[i]), values[std::min<std::size_t>(i, 4)]) << i;

    // A single element is returned as is; two elements use one bit.
    CircuitBuilder b2(CircuitConfig::recursion_circuit_1());
    const Target only = b2.add_virtual_target();
    const std::size_t count = b2.virtual_target_count;
    // A one-item list returns the item with no gate.
    EXPECT_EQ(b2.random_access(b2.add_virtual_target(), {only}), only);
    EXPECT_EQ(b2.num_gates(), 0u);
    // The only new virtual target is the index argument itself.
    EXPECT_EQ(b2.virtual_target_count, count + 1);
    (void)b2.random_access(b2.add_virtual_target(), {only, only});
    EXPECT_EQ(b2.instances[0].gate.as<gates::random_access::RandomAccessGate>()->shape().bits, 1u);
    // An empty list fails the power-of-two check with a panic.
    platform::testing::expect_panic([&] { (void)b2.random_access(only, {}); }, "Not a power of two: 0");
}

TEST(RandomAccessGadgetTest, ExtensionTakesTwoCopiesAndOutOfRangeFailsGeneration) {
    std::mt19937_64 rng(6);
    CircuitBuilder b(CircuitConfig::recursion_circuit_1());
    PartialWitness pw;
    std::vector<ExtensionTarget> list = b.add_virtual_extension_targets(8);
    std::vector<E> values;
    for (const auto& t : list) {
        values.emplace_back(rand_f(rng), rand_f(rng));
        ASSERT_TRUE(pw.set_extension_target(t, values.back()).has_value());
    }
    const Target idx = b.add_virtual_target();
    ASSERT_TRUE(pw.set_target(idx, F(6)).has_value());
    const auto picked = b.random_access_extension(idx, list);
    // Eight extension items with index 6 need just one row.
    EXPECT_EQ(b.num_gates(), 1u);
    CircuitRun run;
    ASSERT_TRUE(run_circuit(b, std::move(pw), run).has_value());
    EXPECT_EQ(run.value(picked), values[6]);

    CircuitBuilder bad(CircuitConfig::recursion_circuit_1());
    PartialWitness pw2;
    std::vector<F> vals;
    const auto items = inputs_with_values(bad, 4, vals, pw2, rng);
    const Target far = bad.add_virtual_target();
    ASSERT_TRUE(pw2.set_target(far, F(4)).has_value());
    (void)bad.random_access(far, items);
    CircuitRun run2;
    const auto st = run_circuit(bad, std::move(pw2), run2);
    // The out-of-range index shows up as an error status from run_circuit, not as a panic.
    ASSERT_FALSE(st.has_value());
    EXPECT_EQ(st.error().message(), "Random access index 4 is out of range for a list of 4 items");
}

TEST(RecursiveChallengerTest, SameChallengesAndPermutationsAsTheNativeTranscript) {
    std::mt19937_64 rng(7);
    CircuitBuilder b(CircuitConfig::recursion_circuit_1());
    PartialWitness pw;
    iop::challenger::Challenger<hash::poseidon::PoseidonHash> native;
    recursive_challenger::RecursiveChallenger circuit(b);
    std::vector<Target> drawn;
    std::vector<F> expected;
    std::size_t native_perms = 0;
    auto observe = [&](std::size_t n) {
        std::vector<F> values;
        const auto ts = inputs_with_values(b, n, values, pw, rng);
        for (std::size_t i = 0; i < n; ++i) {
            native.observe_element(values[i]);
            // An input buffer that empties right after an observation means a full rate was
            // absorbed by a permutation.
            if (native.input_buffer().empty()) ++native_perms;
        }
        circuit.observe_elements(ts);
    };
    auto draw = [&](std::size_t n) {
        for (std::size_t i = 0; i < n; ++i) {
            // A draw permutes when inputs are pending or the outputs are used up, mirroring the
            // native challenger.
            if (!native.input_buffer().empty() || native.output_buffer().empty()) ++native_perms;
            expected.push_back(native.get_challenge());
            drawn.push_back(circuit.get_challenge(b));
        }
    };
    draw(2);       // from the zero state
    observe(3);    // a short piece
    draw(9);       // outputs run out: permute again
    observe(17);   // two full pieces and one short, absorbed at the next draw
    draw(1);
    observe(1);
    const auto ext = circuit.get_extension_challenge(b);
    const auto ext_native = native.get_extension_challenge();
    // The last observed element is pending, so the extension draw costs one more permutation.
    ++native_perms;
    // Each native permutation must correspond to exactly one Poseidon row.
    EXPECT_EQ(count_rows(b, poseidon_id()), native_perms);
    CircuitRun run;
    ASSERT_TRUE(run_circuit(b, std::move(pw), run).has_value());
    for (std::size_t i = 0; i < drawn.size(); ++i) EXPECT_EQ(run.value(drawn[i]), expected[i]) << i;
    EXPECT_EQ(run.value(ext), ext_native);
    // Fixed values for the first two challenges pin the transcript from the zero state.
    EXPECT_EQ(expected[0].canonical(), 0x1c687363b207df62ull);
    EXPECT_EQ(expected[1].canonical(), 0xd032648251ee0b3cull);
}

}  // namespace
}  // namespace trovek::gadgets
