// The checks of version-1 proving and verification that run before any
// circuit: each refusal is an error value with the verifier's message, made
// without touching the cache.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "holvex/v1/api/prove.hpp"
#include "holvex/v1/api/tests/fixtures.hpp"
#include "holvex/v1/api/verify_block.hpp"
#include "holvex/v1/circuit/lumra_stark.hpp"

namespace holvex::v1::api {
namespace {

namespace fx = proof::testing_fixtures;
using F = trovek::field::GoldilocksField;
using circuit::lumra_circuit::LumraCircuitParams;

// Gives "ok" on success and otherwise the outermost error message.
template <class T>
std::string outcome(const platform::Result<T>& r) {
    return r ? "ok" : r.error().message();
}

// The warmup job is a 4 x 8 matrix pair holding exactly one tile at 0, 0. Its header is zero apart
// from the target 0x207FFFFF, and its jackpot hash is all 3s.
TEST(V1WarmupJob, DummyStatementAndPrivateData) {
    const auto job = prove::prepare_warmup(fx::config(1024, 64, 4, 8));
    ASSERT_TRUE(job.has_value()) << job.error().message();
    const auto& s = job->statement;
    EXPECT_EQ(s.m, 4u);
    EXPECT_EQ(s.n, 8u);
    EXPECT_EQ(s.t_rows, 0u);
    EXPECT_EQ(s.t_cols, 0u);
    EXPECT_EQ(s.header.version, 0u);
    EXPECT_EQ(s.header.timestamp, 0u);
    EXPECT_EQ(s.header.nbits, 0x207FFFFFu);
    proof::Bytes32 threes;
    threes.fill(3);
    EXPECT_EQ(s.hash_jackpot, threes);
    ASSERT_EQ(job->private_params.s_a.size(), 4u);
    ASSERT_EQ(job->private_params.s_b.size(), 8u);
    // Strips are all zero and k = 1024 bytes long.
    EXPECT_EQ(job->private_params.s_a[0], std::vector<std::uint8_t>(1024, 0));
    // The placeholder hashes are replaced by the program's outputs, which
    // the dummy private data reproduces.
    proof::Bytes32 ones;
    ones.fill(1);
    EXPECT_NE(s.hash_a, ones);
    // The hashes recomputed from the zero private data match the statement's.
    EXPECT_TRUE(s.sanity_check_private_params(job->private_params).has_value());
    // 13 degree bits, matching the 8192 = 2^13 preprocessed values in the verification test below.
    EXPECT_EQ(job->params, LumraCircuitParams::for_prover(13));
}

TEST(V1WarmupJob, StripsOfRoundedK) {
    // k = 2112 is not a multiple of the rank 128: strips hold 2048 bytes.
    const auto job = prove::prepare_warmup(fx::config(2112, 128, 4, 8));
    ASSERT_TRUE(job.has_value()) << job.error().message();
    EXPECT_EQ(job->private_params.s_b[7].size(), 2048u);
}

TEST(V1ProveChecks, RefusedBeforeAnyWork) {
    // A fresh cache, whose size is checked after all three refusals to show that none of them
    // compiled a circuit.
    prove::CircuitCache cache;
    // Rank 0 would divide by zero in the compilation.
    EXPECT_EQ(outcome(prove::warmup_prove(fx::config(1024, 0, 4, 8), cache)), "Rank must be 2^5..2^10 || r=0");
    // 2^20 rows pass every statement rule, but the verifier circuits stop at
    // 19 degree bits: no proof of this job could ever verify.
    EXPECT_EQ(outcome(prove::warmup_prove(fx::config(65536, 128, 32, 32), cache)),
              "Verifier supports stark degree bits <= 19, got 20");
    // Private data of the wrong shape is refused before the trace reads it.
    auto statement = fx::statement();
    // Empty private data fails the first shape rule, the strip count of A.
    EXPECT_EQ(outcome(prove::prove_block(statement, {}, cache)), "s_a must have h strips");
    EXPECT_EQ(cache.size(), 0u);
}

// Shared inputs: the fixture statement, stage pairs (rate, pow) of (2, 18), (3, 18) and (7, 22),
// and zeta with components 5 and 7.
class V1PrepareVerification : public ::testing::Test {
protected:
    proof::PublicProofParams statement = fx::statement();
    proof::ZKProof zk = [] {
        proof::ZKProof p;
        p.pow_bits_0 = 18;
        p.pow_bits_1 = 18;
        p.pow_bits_2 = 22;
        p.rate_bits_0 = 2;
        p.rate_bits_1 = 3;
        p.rate_bits_2 = 7;
        set_zeta(p, 5, 7);
        return p;
    }();

    // The two components occupy bytes 0..7 and 8..15, each copied in host byte order.
    static void set_zeta(proof::ZKProof& p, std::uint64_t c0, std::uint64_t c1) {
        std::memcpy(p.zeta_bytes.data(), &c0, 8);
        std::memcpy(p.zeta_bytes.data() + 8, &c1, 8);
    }
    // Tests the jackpot against the header's nbits unless use_override is set.
    std::string prepare(bool use_override = false, std::uint32_t nbits = 0) {
        return outcome(verify::prepare_verification(statement, zk, use_override, nbits));
    }
};

TEST_F(V1PrepareVerification, PublicInputs) {
    const auto prepared = verify::prepare_verification(statement, zk, false, 0);
    ASSERT_TRUE(prepared.has_value()) << prepared.error().message();
    const auto& [params, pis] = *prepared;
    EXPECT_EQ(params, LumraCircuitParams::for_prover(13));
    // Zeta is the extension element built from the two stored components, 5 and 7.
    EXPECT_EQ(pis.zeta, trovek::field::QuadraticExtension(F(5), F(7)));
    EXPECT_EQ(pis.public_data_commitment, statement.public_data_commitment(params));
    // Eight little-endian words of each 32-byte value.
    for (std::size_t j = 0; j < 8; ++j) {
        std::uint32_t a, jp;
        std::memcpy(&a, statement.hash_a.data() + 4 * j, 4);
        std::memcpy(&jp, statement.hash_jackpot.data() + 4 * j, 4);
        EXPECT_EQ(pis.hash_a[j], F(a));
        EXPECT_EQ(pis.hash_jackpot[j], F(jp));
    }
    const auto compiled = statement.compile().compiled;
    // The first jackpot key word is the first 4 bytes of the second noise seed.
    std::uint32_t key0;
    std::memcpy(&key0, compiled.noise_seeds.second.data(), 4);
    EXPECT_EQ(pis.jackpot_key[0], F(key0));
    const auto columns = circuit::lumra_stark::LumraStark::preprocessed_columns(compiled);
    ASSERT_TRUE(columns.has_value());
    // There are four preprocessed columns of 8192 values each, and column 3 equals the one the
    // STARK derives from the compiled statement.
    ASSERT_EQ(pis.preprocessed_values.size(), 4u);
    EXPECT_EQ(pis.preprocessed_values[3], (*columns)[3].values);
    EXPECT_EQ(pis.preprocessed_values[0].size(), 8192u);
}

TEST_F(V1PrepareVerification, RefusalsInOrder) {
    struct Case {
        const char* name;
        void (*edit)(proof::PublicProofParams&, proof::ZKProof&);
        std::string expected;
    };
    // The refusals come in order: the sanity check first, so rank 0 never reaches a division, then
    // the jackpot test, then the stage pairs, and zeta last.
    const Case cases[] = {
        {"rank 0 never divides", [](auto& s, auto&) { s.mining_config.rank = 0; }, "Rank must be 2^5..2^10 || r=0"},
        {"hash above the target", [](auto& s, auto&) { s.header.nbits = 0x03000001; },
         "Jackpot condition not satisfied: hash does not meet difficulty target"},
        // The stage pairs are checked before zeta is looked at.
        {"stage 0 (3, 18)",
         [](auto&, auto& z) {
             z.rate_bits_0 = 3;
             set_zeta(z, 5, 0);
         },
         "Stage 0: (rate_bits, pow_bits) must be one of [(1, 18), (2, 18)], got (3, 18)"},
        {"rate 1 at 13 degree bits is admissible", [](auto&, auto& z) { z.rate_bits_0 = 1; }, "ok"},
        {"zeta in the base field", [](auto&, auto& z) { set_zeta(z, 5, 0); },
         "zeta must lie strictly in the extension field (b component is zero)"},
        {"zeta word of p", [](auto&, auto& z) { set_zeta(z, F::ORDER, 7); }, "IoError"},
        {"zeta word of p - 1", [](auto&, auto& z) { set_zeta(z, F::ORDER - 1, 7); }, "ok"},
    };
    // The statement, rate_bits_0 and zeta are the only values the cases edit, so resetting them
    // each round keeps any edit from leaking into the next case.
    for (const auto& c : cases) {
        statement = fx::statement();
        zk.rate_bits_0 = 2;
        set_zeta(zk, 5, 7);
        c.edit(statement, zk);
        EXPECT_EQ(prepare(), c.expected) << c.name;
    }
}

TEST_F(V1PrepareVerification, OverrideTarget) {
    // The refusals test shows this target failing for the fixture's jackpot hash, and the override
    // target lets prepare_verification succeed anyway.
    statement.header.nbits = 0x03000001;
    EXPECT_EQ(prepare(true, 0x207fffff), "ok");
    // verify_block always takes the header's target, before any circuit.
    verify::CircuitCache cache;
    EXPECT_EQ(outcome(verify::verify_block(statement, zk, cache)),
              "Jackpot condition not satisfied: hash does not meet difficulty target");
    // The refusal came before any circuit was compiled or stored.
    EXPECT_EQ(cache.size(), 0u);
}

TEST_F(V1PrepareVerification, EmptyCacheNamesTheMissingCircuit) {
    auto prepared = verify::prepare_verification(statement, zk, false, 0);
    ASSERT_TRUE(prepared.has_value()) << prepared.error().message();
    const verify::CircuitCache cache;
    // With an empty cache the recursion fails before the proof is read. The error names the first
    // verifier circuit's key: 13 degree bits and the fixture's stage 0 and 1 pairs.
    const auto verdict = circuit::lumra_circuit::LumraRecursion::verify(prepared->first, cache,
                                                                        std::move(prepared->second), zk.proof);
    EXPECT_EQ(outcome(verdict),
              "First verifier circuit not found in cache. Params: FirstCircuitKey { stark_degree_bits: 13, "
              "pow_bits_0: 18, rate_bits_0: 2, pow_bits_1: 18, rate_bits_1: 3 }");
}

}  // namespace
}  // namespace holvex::v1::api
