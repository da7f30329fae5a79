// The proof API's paths that end before any recursion circuit: statement and
// stage-parameter checks on the verifying side, the warm-up statement, and
// the prover's refusal of a plain proof whose jackpot misses its target.
// Each failure is an error value with the expected text; none builds a
// circuit or throws.
#include <string>

#include <gtest/gtest.h>

#include "holvex/api/prove/prove.hpp"
#include "holvex/api/verify/verify_block.hpp"
#include "holvex/api/verify/verify_plain_proof.hpp"
#include "holvex/ffi/mine.hpp"

namespace holvex::api {
namespace {

using circuit::circuit_utils::CircuitCache;
using ffi::plain_proof::PlainProof;
using proof::IncompleteBlockHeader;
using proof::MiningConfiguration;
using proof::PeriodicPattern;
using proof::PublicProofParams;
using proof::ZKProof;

// Used both for mined statements and as the warm-up's own nbits, which the warm-up test checks.
constexpr std::uint32_t kEasy = 0x207fffff;  // every hash passes
// About half of all hashes pass for a work of 2^16 (2048 x 32).
constexpr std::uint32_t kHalf = 0x1f008000;
// A u64 at or above kP is not a canonical field element; the zeta cases expect such encodings to
// fail as IoError rather than as a zeta rule.
constexpr std::uint64_t kP = 0xffffffff00000001ull;

// As the tests rely on, contiguous(len) has largest index len - 1: with h = 4 the error text shows
// pattern max=3, and the warm-up sizes its matrix to m = 4.
PeriodicPattern contiguous(std::uint32_t len) {
    PeriodicPattern p;
    p.shape = {{{1, len}, {len, 1}, {len, 1}}};
    return p;
}

// Defaults give a 4 x 8 hash tile; k is the common dimension and rank the configuration's rank.
MiningConfiguration config(std::uint32_t k, std::uint16_t rank, std::uint32_t h = 4, std::uint32_t w = 8) {
    MiningConfiguration c;
    c.common_dim = k;
    c.rank = rank;
    c.rows_pattern = contiguous(h);
    c.cols_pattern = contiguous(w);
    return c;
}

// Version, previous block and timestamp are fixed so that each statement's job key depends only on
// nbits.
IncompleteBlockHeader header_with(std::uint32_t nbits) {
    IncompleteBlockHeader h;
    h.version = 2;
    h.prev_block[3] = 0x17;
    h.timestamp = 1700000000;
    h.nbits = nbits;
    return h;
}

// wrong_jackpot_hash is passed straight to the miner; the losing-proof test uses it to get a hash
// over a half-passing target.
PlainProof mine(const MiningConfiguration& cfg, std::uint32_t nbits, bool wrong_jackpot_hash = false) {
    auto p = ffi::mine::mine(8, 16, cfg.common_dim, header_with(nbits), cfg, std::nullopt, wrong_jackpot_hash, false);
    EXPECT_TRUE(p.has_value());
    return *p;
}

void put_u64(std::array<std::uint8_t, 16>& out, std::size_t at, std::uint64_t v) {
    // Little-endian; zeta_bytes holds c0 at offset 0 and c1 at offset 8, as the
    // PrepareVerification test reads back 5 and 7.
    for (std::size_t b = 0; b < 8; ++b) out[at + b] = static_cast<std::uint8_t>(v >> (8 * b));
}

// The header of a proof with the default stages of a 13-degree-bit job.
ZKProof proof_header(std::uint64_t zeta0 = 5, std::uint64_t zeta1 = 7) {
    // The stages (2, 18), (3, 18) and (7, 22) are ones the checks accept, so each case can break
    // exactly one of them; the proof bytes are never read because every test stops before any
    // circuit.
    ZKProof zk;
    zk.pow_bits_0 = 18;
    zk.pow_bits_1 = 18;
    zk.pow_bits_2 = 22;
    zk.rate_bits_0 = 2;
    zk.rate_bits_1 = 3;
    zk.rate_bits_2 = 7;
    put_u64(zk.zeta_bytes, 0, zeta0);
    put_u64(zk.zeta_bytes, 8, zeta1);
    zk.proof = {1, 2, 3};
    return zk;
}

// A parsed statement of a mined block under the easiest target.
PublicProofParams statement() {
    // Mining runs once per test binary; each call returns a copy, so a case that tampers with its
    // copy cannot affect later cases.
    static const PublicProofParams params = [] {
        auto parsed = PlainProof::parse_proof(mine(config(2048, 128), kEasy), header_with(kEasy), false);
        EXPECT_TRUE(parsed.has_value());
        return parsed->first;
    }();
    return params;
}

std::array<trovek::field::GoldilocksField, 8> le_words(const std::array<std::uint8_t, 32>& bytes) {
    std::array<trovek::field::GoldilocksField, 8> out{};
    for (std::size_t i = 0; i < 8; ++i) {
        // Little-endian 32-bit words; the top byte is widened to 64 bits before the 24-bit shift
        // so a byte of 0x80 or more is not shifted into the sign bit of an int.
        out[i] = trovek::field::GoldilocksField(bytes[4 * i] | bytes[4 * i + 1] << 8 | bytes[4 * i + 2] << 16 |
                                                std::uint64_t{bytes[4 * i + 3]} << 24);
    }
    return out;
}

// The error text of a result, or "ok".
template <class R>
std::string outcome(const R& result) {
    // Lets a table of cases compare error texts as strings, with "ok" for success.
    return result.has_value() ? "ok" : result.error().message();
}

TEST(PrepareVerification, RebuildsThePublicValuesOfAProof) {
    const PublicProofParams params = statement();
    const auto prepared = verify::prepare_verification(params, proof_header(), std::nullopt);
    ASSERT_TRUE(prepared.has_value()) << prepared.error().message();
    const auto& [circuit_params, pis] = *prepared;
    // The mined statement with k = 2048 and rank 128 comes out at 13 degree bits, matching the
    // stages proof_header writes.
    EXPECT_EQ(circuit_params, circuit::lumra_circuit::LumraCircuitParams::defaults(13));
    EXPECT_EQ(pis.job_key, le_words(params.job_key()));
    EXPECT_EQ(pis.seed_2, le_words(params.commitment_hash(params.job_key()).second));
    EXPECT_EQ(pis.hash_a, le_words(params.hash_a));
    EXPECT_EQ(pis.hash_b, le_words(params.hash_b));
    EXPECT_EQ(pis.jackpot_hash, le_words(params.hash_jackpot));
    // A dense job has no routing hash.
    EXPECT_FALSE(pis.hash_routing.has_value());
    EXPECT_EQ(pis.zeta.c0.canonical(), 5u);
    EXPECT_EQ(pis.zeta.c1.canonical(), 7u);
    // Five preprocessed columns, each with one value per row of the 2^13-row trace.
    ASSERT_EQ(pis.preprocessed_columns.size(), 5u);
    for (const auto& column : pis.preprocessed_columns) EXPECT_EQ(column.values.size(), 1u << 13);
    // The commitment binds the stage bytes: other stages, another commitment.
    const auto commitment = params.public_data_commitment(circuit_params);
    ASSERT_TRUE(commitment.has_value());
    EXPECT_EQ(pis.public_data_commitment, *commitment);
    // Changing only rate_bits_0 from 2 to 1 must change the commitment, showing the stage bytes
    // are hashed in.
    auto other = circuit_params;
    other.rate_bits_0 = 1;
    EXPECT_NE(pis.public_data_commitment, *params.public_data_commitment(other));
}

TEST(PrepareVerification, RefusesBadStatementsHeadersAndStagesInOrder) {
    struct Case {
        const char* what;
        void (*tamper)(PublicProofParams&, ZKProof&, std::optional<std::uint32_t>&);
        std::string message;
    };
    const std::string stage0 = "Stage 0: (rate_bits, pow_bits) must be one of [(1, 18), (2, 18)], got ";
    // Each case breaks one thing, and the expected text is the first check that trips; "stages
    // before zeta" breaks both zeta and pow_bits_0 and expects the stage message, so stages are
    // checked before zeta.
    const Case cases[] = {
        {"stage 0 (3, 18)", [](auto&, auto& zk, auto&) { zk.rate_bits_0 = 3; }, stage0 + "(3, 18)"},
        {"rate 0", [](auto&, auto& zk, auto&) { zk.rate_bits_0 = 0; }, stage0 + "(0, 18)"},
        {"stage 1 rate 255", [](auto&, auto& zk, auto&) { zk.rate_bits_1 = 255; },
         "Stage 1: (rate_bits, pow_bits) must be one of [(3, 18)], got (255, 18)"},
        {"stage 2 (7, 21)", [](auto&, auto& zk, auto&) { zk.pow_bits_2 = 21; },
         "Stage 2: (rate_bits, pow_bits) must be one of [(7, 22)], got (7, 21)"},
        {"zeta in the base field", [](auto&, auto& zk, auto&) { zk = proof_header(5, 0); },
         "zeta must lie strictly in the extension field (b component is zero)"},
        {"zeta c1 = p is zero, but not canonical", [](auto&, auto& zk, auto&) { zk = proof_header(5, kP); }, "IoError"},
        {"zeta c0 not canonical", [](auto&, auto& zk, auto&) { zk = proof_header(kP + 3, 7); }, "IoError"},
        {"stages before zeta",
         [](auto&, auto& zk, auto&) {
             zk = proof_header(5, 0);
             zk.pow_bits_0 = 17;
         },
         stage0 + "(2, 17)"},
        {"jackpot over the override's target",
         [](auto&, auto&, auto& nbits) { nbits = 0x03000001; },
         "Jackpot condition not satisfied: hash does not meet difficulty target"},
        {"rank 0", [](auto& p, auto&, auto&) { p.mining_config.rank = 0; }, "Rank must be 2^5..2^10 || r=0"},
        {"t_rows past m", [](auto& p, auto&, auto&) { p.t_rows = p.m; },
         "t_rows=8 + pattern max=3 must be < m=8"},
    };
    for (const auto& c : cases) {
        PublicProofParams params = statement();
        ZKProof zk = proof_header();
        std::optional<std::uint32_t> nbits;
        c.tamper(params, zk, nbits);
        std::string text;
        // ASSERT_NO_THROW pins that every refusal is an error value, not a Panic.
        ASSERT_NO_THROW(text = outcome(verify::prepare_verification(params, zk, nbits))) << c.what;
        EXPECT_EQ(text, c.message) << c.what;
    }
}

TEST(VerifyBlock, RefusesBeforeBuildingAnyCircuit) {
    CircuitCache cache;
    // zeta (9, 0) lies in the base field; the empty cache afterwards shows the refusal came before
    // any circuit compilation.
    const auto status = verify::verify_block(statement(), proof_header(9, 0), cache);
    ASSERT_FALSE(status.has_value());
    EXPECT_EQ(status.error().message(), "zeta must lie strictly in the extension field (b component is zero)");
    EXPECT_EQ(cache.size(), 0u);
}

// A plain proof that loses is refused by the prover with the plain
// verifier's own message, right after the trace and before any circuit.
TEST(ZkProvePlainProof, LosingPlainProofFailsWithTheVerifiersMessage) {
    struct Case {
        const char* what;
        MiningConfiguration cfg;
        std::uint32_t nbits;
        bool wrong_jackpot_hash;
    };
    // The first case misses the target itself; the second passes the easiest target but fails the
    // rank penalty, since rank 64 is below the penalty's base rank.
    const Case cases[] = {
        {"hash over the target", config(2048, 128), kHalf, true},
        {"rank below the penalty's base rank", config(1024, 64), kEasy, false},
    };
    for (const auto& c : cases) {
        const PlainProof plain = mine(c.cfg, c.nbits, c.wrong_jackpot_hash);
        // The plain verifier's message is the expected text, so the prover must fail with
        // identical wording.
        const auto expected = verify::verify_plain_proof(header_with(c.nbits), plain, false, 0, false);
        ASSERT_FALSE(expected.has_value()) << c.what;
        CircuitCache cache;
        platform::Result<prove::ProofData> proved;
        ASSERT_NO_THROW(proved = prove::zk_prove_plain_proof(header_with(c.nbits), plain, cache, true, false)) << c.what;
        ASSERT_FALSE(proved.has_value()) << c.what;
        EXPECT_EQ(proved.error().message(), expected.error().message()) << c.what;
        // prove_block_impl checks the jackpot before compiling the recursion circuits, so a losing
        // proof leaves the cache empty.
        EXPECT_EQ(cache.size(), 0u) << c.what;
    }
}

TEST(WarmupStatement, RefusesConfigurationsThatNoStatementCouldCarry) {
    struct Case {
        const char* what;
        MiningConfiguration cfg;
        std::string message;
    };
    MiningConfiguration moe = config(2048, 128);
    moe.moe = proof::MoEConfig{8, 2};
    MiningConfiguration huge = config(2048, 128);
    // h = 2^20 has 1048576 indices, over the 256 that extent can list.
    huge.rows_pattern = contiguous(1u << 20);
    const Case cases[] = {
        {"rank 0", config(2048, 0), "Rank must be 2^5..2^10 || r=0"},
        {"odd tile", config(2048, 128, 3, 16), "Inner hash tile dimensions must be divisible by 2 || h=3 w=16"},
        {"k too large", config(65600, 128), "k must be <= 2^16 || k=65600"},
        {"tile too large to list", huge, "Inner hash size must be <= 256 || h=1048576 w=8"},
        {"mixture of experts", moe, ""},
    };
    for (const auto& c : cases) {
        std::string text;
        ASSERT_NO_THROW(text = outcome(prove::warmup_statement(c.cfg))) << c.what;
        EXPECT_NE(text, "ok") << c.what;
        if (!c.message.empty()) {
            EXPECT_EQ(text, c.message) << c.what;
        }
    }
}

// 2112 = 16 * 128 + 64, so rounded_common_dim drops the remaining 64 and each strip holds 2048
// bytes.
TEST(WarmupStatement, ZeroWitnessOfTheTileConsistentWithItsStatement) {
    // k = 2112 is not a multiple of the rank: the strips cover 2048 bytes.
    const MiningConfiguration cfg = config(2112, 128, 4, 8);
    const auto statement = prove::warmup_statement(cfg);
    ASSERT_TRUE(statement.has_value()) << statement.error().message();
    const auto& [params, priv] = *statement;
    EXPECT_EQ(params.header.nbits, kEasy);
    // m and n are the extents of contiguous(4) and contiguous(8): largest index plus one.
    EXPECT_EQ(params.m, 4u);
    EXPECT_EQ(params.n, 8u);
    EXPECT_FALSE(params.salted);
    ASSERT_EQ(priv.s_a.size(), 4u);
    ASSERT_EQ(priv.s_b.size(), 8u);
    for (const auto* strips : {&priv.s_a, &priv.s_b}) {
        for (const auto& strip : *strips) EXPECT_EQ(strip, std::vector<std::uint8_t>(2048, 0));
    }
    // fill_dummy_merkle_proof makes hash A and hash B match the zero strips, so the
    // private-parameter check passes.
    EXPECT_TRUE(params.sanity_check_private_params(priv).has_value());
}

}  // namespace
}  // namespace holvex::api
