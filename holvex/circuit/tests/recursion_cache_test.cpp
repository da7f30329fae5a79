// The recursion cache's keys (texts, equality, hashing), the cache maps, and
// the stage-parameter check that guards every compilation.
#include <gtest/gtest.h>

#include "holvex/circuit/circuit_utils.hpp"
#include "holvex/circuit/recursion_chain.hpp"
#include "holvex/circuit/lumra_circuit.hpp"
#include "trovek/gates/constant.hpp"
#include "trovek/plonk/build.hpp"

namespace holvex::circuit::circuit_utils {
namespace {

using lumra_circuit::LumraCircuitParams;
using F = trovek::field::GoldilocksField;

// Default parameters at stark degree 13 give a key whose text lists all five fields; changing only
// rate_bits_1 makes it unequal, and a copy hashes the same.
TEST(RecursionCacheTest, FirstKeyTextAndHash) {
    const auto params = LumraCircuitParams::defaults(13);
    const auto key = first_key<lumra_circuit::LumraRecursionVersion>(params);
    EXPECT_EQ(key.debug(),
              "FirstCircuitKey { stark_degree_bits: 13, pow_bits_0: 18, rate_bits_0: 2, pow_bits_1: 18, "
              "rate_bits_1: 3 }");
    auto other = key;
    other.rate_bits_1 = 4;
    EXPECT_NE(key, other);
    EXPECT_EQ(FirstCircuitKey::Hash{}(key), FirstCircuitKey::Hash{}(FirstCircuitKey(key)));
}

// Builds a tiny circuit with two virtual public inputs whose registered output is x0 * (x1 + 7),
// and keeps only its common data for use as a key.
CommonCircuitData small_common() {
    CircuitBuilder b(CircuitConfig::recursion_circuit_1());
    const auto x = b.add_virtual_public_inputs(2);
    b.register_public_input(b.mul(x[0], b.add(x[1], b.constant(F(7)))));
    return trovek::plonk::build::build<Poseidon>(std::move(b)).common;
}

// Keys differing only outside the hashed summary (one gate) collide in the
// hash and are told apart by the full comparison.
TEST(RecursionCacheTest, SecondKeyComparesTheWholeCommonData) {
    const auto common = small_common();
    // 22 and 7 are pow_bits_2 and rate_bits_2, the one pair that stage 2 accepts.
    const SecondCircuitKey key{common, 22, 7};
    SecondCircuitKey other = key;
    // Guards the back() call below, which needs at least one gate.
    ASSERT_FALSE(other.first_circuit.gates.empty());
    other.first_circuit.gates.back() = trovek::gates::gate::GateRef::make<trovek::gates::constant::ConstantGate>(5);
    EXPECT_EQ(SecondCircuitKey::Hash{}(key), SecondCircuitKey::Hash{}(other));
    EXPECT_NE(key, other);
    EXPECT_EQ(key, SecondCircuitKey(key));
    const std::string text = key.debug();
    // The key's text embeds the full text of the common data, followed by the two stage-2 fields.
    EXPECT_EQ(text, "SecondCircuitKey { first_circuit: " + common.debug() + ", pow_bits_2: 22, rate_bits_2: 7 }");
    EXPECT_TRUE(text.starts_with("SecondCircuitKey { first_circuit: CommonCircuitData { "));
}

// Clearing must do no harm on a cache that has never held an entry.
TEST(RecursionCacheTest, ClearingAnEmptyCacheLeavesItEmpty) {
    CircuitCache cache;
    EXPECT_EQ(cache.size(), 0u);
    cache.clear();
    EXPECT_EQ(cache.size(), 0u);
}

// The stage table, the degree limits and the smallest supported trace, in
// check order (a bad stage wins over a bad degree).
TEST(RecursionCacheTest, StageParametersAreCheckedBeforeCompiling) {
    struct Case {
        const char* name;
        LumraCircuitParams params;
        const char* error;  // nullptr: accepted
    };
    // Starts from the defaults for the given degree bits and applies one edit to them.
    auto with = [](std::size_t bits, auto edit) {
        auto p = LumraCircuitParams::defaults(bits);
        edit(p);
        return p;
    };
    const auto none = [](LumraCircuitParams&) {};
    // In "stage 0 rate 0" degree 20 is also out of range, yet the stage message is expected; in
    // "19 with rate 2" 19 + 2 = 21 exceeds 20, so the accepted defaults(19) must carry a stage-0
    // rate below 2.
    const Case cases[] = {
        {"defaults 13", LumraCircuitParams::defaults(13), nullptr},
        {"defaults 19", LumraCircuitParams::defaults(19), nullptr},
        {"stage 0 (3, 18)", with(13, [](auto& p) { p.rate_bits_0 = 3; }),
         "Stage 0: (rate_bits, pow_bits) must be one of [(1, 18), (2, 18)], got (3, 18)"},
        {"stage 0 rate 0", with(20, [](auto& p) { p.rate_bits_0 = 0; }),
         "Stage 0: (rate_bits, pow_bits) must be one of [(1, 18), (2, 18)], got (0, 18)"},
        {"stage 1 (3, 17)", with(13, [](auto& p) { p.pow_bits_1 = 17; }),
         "Stage 1: (rate_bits, pow_bits) must be one of [(3, 18)], got (3, 17)"},
        {"stage 2 (7, 21)", with(13, [](auto& p) { p.pow_bits_2 = 21; }),
         "Stage 2: (rate_bits, pow_bits) must be one of [(7, 22)], got (7, 21)"},
        {"19 with rate 2", with(19, [](auto& p) { p.rate_bits_0 = 2; }),
         "Verifier supports rate-expanded stark degree bits <= 20, got 21"},
        {"20", with(20, none), "Verifier supports stark degree bits <= 19, got 20"},
        {"12", with(12, none), "Verifier supports stark degree bits >= 13, got 12"},
        {"0", with(0, none), "Verifier supports stark degree bits >= 13, got 0"},
    };
    // Every rejected case is also run through compile_circuits, which must return the same message
    // and leave the cache empty, so nothing is compiled or stored once the check fails.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto r = check_stage_parameters(c.params);
        if (c.error == nullptr) {
            // gtest builds the streamed message only on failure, so error() is read only when r
            // holds an error.
            EXPECT_TRUE(r.has_value()) << r.error().message();
        } else {
            ASSERT_FALSE(r.has_value());
            EXPECT_EQ(r.error().message(), c.error);
            CircuitCache cache;
            const auto compiled = lumra_circuit::LumraRecursion::compile_circuits(c.params, cache, true);
            ASSERT_FALSE(compiled.has_value());
            EXPECT_EQ(compiled.error().message(), c.error);
            EXPECT_EQ(cache.size(), 0u);
        }
    }
}

TEST(RecursionCacheTest, StageConfigurations) {
    const auto p = LumraCircuitParams::defaults(13);
    const auto stark = stark_config(p, lumra_circuit::LumraRecursionVersion::preprocessed_columns());
    EXPECT_EQ(stark.security_bits, 120u);
    EXPECT_EQ(stark.num_challenges, 3u);
    EXPECT_EQ(stark.fri_config.num_query_rounds, 51u);
    // An empty preprocessed-column list still yields a config; only its query rounds are checked,
    // and they double from 51 at degree 13 to 102 at degree 15.
    EXPECT_EQ(stark_config(LumraCircuitParams::defaults(15), {}).fri_config.num_query_rounds, 102u);
    EXPECT_EQ(stark.preprocessed_columns, (std::vector<std::size_t>{11, 45, 67, 95, 1193}));
    const auto c1 = first_circuit_config(p), c2 = second_circuit_config(p);
    EXPECT_EQ(c1.num_routed_wires, 37u);
    EXPECT_FALSE(c1.zero_knowledge);
    EXPECT_EQ(c1.fri_config.num_query_rounds, 34u);
    EXPECT_EQ(c2.num_routed_wires, 34u);
    EXPECT_TRUE(c2.zero_knowledge);
    EXPECT_EQ(c2.fri_config.num_query_rounds, 14u);
    // The counts computed from 48 and 5, and from 74, must match the constants that the circuit
    // module declares.
    EXPECT_EQ(first_circuit_public_inputs(48, 5), lumra_circuit::FIRST_CIRCUIT_PUBLIC_INPUTS);
    EXPECT_EQ(second_circuit_public_inputs(74), lumra_circuit::SECOND_CIRCUIT_PUBLIC_INPUTS);
}

}  // namespace
}  // namespace holvex::circuit::circuit_utils
