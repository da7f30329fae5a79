// Proof bytes: compact write -> read -> verify, the compact length formula,
// a single-byte flip in every region of a compact proof (each rejected with
// a message, none crashing), truncated and extended bytes, non-canonical
// field elements, the full Poseidon form, and the target byte form.
#include "trovek/plonk/serialization.hpp"

#include <gtest/gtest.h>

#include "trovek/plonk/tests/proving_fixture.hpp"
#include "trovek/plonk/verifier.hpp"

namespace trovek::plonk {
namespace {

using circuit_data::CircuitConfig;
using config::Blake3GoldilocksConfig;
using config::PoseidonGoldilocksConfig;
using field::PolynomialCoeffs;
using proof::CompactProofWithPublicInputs;
using testing::Shape;
using F = field::GoldilocksField;
using E = field::QuadraticExtension;

// One fixture bundles circuit data, the full proof, and that proof's compact byte encoding.
struct Proved {
    circuit_data::CircuitData<Blake3GoldilocksConfig> data;
    proof::ProofWithPublicInputs<Blake3GoldilocksConfig> proof;
    std::vector<std::uint8_t> bytes;
};

// One zero-knowledge BLAKE3 proof, shared by the tests of this file.
const Proved& proved() {
    // A function-local static, so the circuit is built and proved once on first use and every test
    // here reads the same bytes.
    static const Proved p = [] {
        using C = Blake3GoldilocksConfig;
        auto t = testing::toy_circuit(testing::fast(CircuitConfig::recursion_circuit_2(3), 2),
                                      Shape::WithHashAndRandomAccess, 11);
        auto data = build::build<C>(std::move(t.builder));
        util::timing::TimingTree timing;
        auto r = prover::prove_maybe_warmup<C>(data.prover_only, data.common, std::move(t.inputs), timing);
        EXPECT_TRUE(r.has_value());
        // The compact form is written from the proof and its public inputs. These bytes are what
        // every flip and truncation test mutates.
        const CompactProofWithPublicInputs compact{r->proof, r->public_inputs};
        auto bytes = compact.to_proof_bytes();
        return Proved{std::move(data), std::move(*r), std::move(bytes)};
    }();
    return p;
}

// Parsing uses the fixture's public inputs and common data; on a parse error `TRY` returns that
// error. Verification gets the circuit's constants and sigma polynomials, so oracle 0 is
// recomputed from them rather than read from the bytes.
platform::Status read_and_verify(std::span<const std::uint8_t> bytes) {
    const auto& p = proved();
    auto compact = TRY(CompactProofWithPublicInputs::from_bytes(bytes, p.proof.public_inputs, p.data.common));
    return std::move(compact).verify(p.data.verifier_only, p.data.common,
                                     p.data.prover_only.constants_sigmas_batch.polynomials);
}

TEST(ProofBytesTest, CompactRoundTripAndLength) {
    const auto& p = proved();
    // The byte length must equal the closed-form `compact_proof_len` for this circuit's common
    // data.
    EXPECT_EQ(p.bytes.size(), serialization::compact_proof_len(p.data.common));
    auto read = CompactProofWithPublicInputs::from_bytes(p.bytes, p.proof.public_inputs, p.data.common);
    ASSERT_TRUE(read.has_value());
    // Equal to the written proof except for what oracle 0 carried.
    auto expected = p.proof.proof;
    // The constants and sigma openings and each round's oracle-0 Merkle evals are not in the
    // compact bytes. They come back zero or empty, so the expected proof clears them the same way.
    expected.openings.constants.assign(expected.openings.constants.size(), E::zero());
    expected.openings.plonk_sigmas.assign(expected.openings.plonk_sigmas.size(), E::zero());
    for (auto& round : expected.opening_proof.query_round_proofs) round.initial_trees_proof.evals_proofs[0] = {};
    EXPECT_TRUE(read->proof == expected);
    // Re-encoding the parsed proof must reproduce the exact input bytes.
    EXPECT_EQ(read->to_proof_bytes(), p.bytes);
    const auto ok = read_and_verify(p.bytes);
    EXPECT_TRUE(ok.has_value()) << ok.error().message();
}

TEST(ProofBytesTest, SingleByteFlipsInEveryRegionAreRejected) {
    const auto& p = proved();
    const auto& common = p.data.common;
    // Offsets follow the compact layout: 27 bytes per hash, 16 bytes per extension element, 8 per
    // base element. For example, cap_height 4 would give 16 hashes per cap, so three caps take 3 *
    // 27 * 16 = 1296 bytes.
    const std::size_t cap = std::size_t{1} << common.config.fri_config.cap_height;
    const std::size_t caps = 3 * 27 * cap;
    const std::size_t nc = common.config.num_challenges;
    // The opening count is the wires, then Z and Z-next per challenge (2 * nc), the partial
    // products, the quotient polys, and one random polynomial. The random polynomial's 16 bytes
    // come last in this block, which the "random polynomial opening" offset relies on.
    const std::size_t openings = 16 * (common.config.num_wires + 2 * nc + nc * common.num_partial_products +
                                       common.num_quotient_polys() + 1);
    const std::size_t steps = common.fri_params.reduction_arity_bits.size();
    ASSERT_GT(steps, 0u);
    // The first query round starts after the three caps, the openings and one commit-phase cap per
    // FRI reduction step.
    const std::size_t round0 = caps + openings + steps * 27 * cap;
    const std::size_t wires_leaf = 8 * (common.config.num_wires + 4);
    const std::size_t lde_bits = common.fri_params.lde_bits();
    // A Merkle path stops at the cap, so it holds lde_bits - cap_height siblings of 27 bytes,
    // preceded by a one-byte sibling count.
    const std::size_t path = 27 * (lde_bits - common.config.fri_config.cap_height);
    const std::size_t zs_leaf = 8 * (nc * (common.num_partial_products + 1) + 4);
    const std::size_t q_leaf = 8 * (common.num_quotient_polys() + 1 + 4);
    // Only three oracles (wires, Zs, quotient) have a leaf, count and path per round here, because
    // oracle 0 is not stored. The first step's evaluations follow the quotient path.
    const std::size_t step0 = round0 + wires_leaf + 1 + path + zs_leaf + 1 + path + q_leaf + 1 + path;
    // From the end: the last 8 bytes are the proof-of-work value, and before them sit
    // `final_poly_len` extension coefficients.
    const std::size_t final_poly = p.bytes.size() - 8 - 16 * common.fri_params.final_poly_len();
    struct Flip {
        const char* region;
        std::size_t offset;
    };
    // Each offset lands a few bytes inside its region, so a flip tests that region's parsing or
    // checking rather than a boundary.
    const Flip flips[] = {
        {"wires cap", 0},
        {"quotient cap", 2 * 27 * cap + 5},
        {"wire opening", caps + 3},
        {"quotient opening", caps + openings - 16 * (common.num_quotient_polys() + 1) + 1},
        {"random polynomial opening", caps + openings - 16 + 2},
        {"commit-phase cap", caps + openings + 1},
        {"wires leaf", round0 + 1},
        {"sibling count", round0 + wires_leaf},
        {"wires sibling", round0 + wires_leaf + 1 + 3},
        {"quotient leaf", round0 + wires_leaf + 1 + path + zs_leaf + 1 + path + 2},
        {"step evaluation", step0 + 1},
        {"step sibling count", step0 + 16 * (std::size_t{1} << common.fri_params.reduction_arity_bits[0])},
        {"final polynomial", final_poly + 1},
        {"proof of work", p.bytes.size() - 8},
    };
    for (const auto& f : flips) {
        ASSERT_LT(f.offset, p.bytes.size()) << f.region;
        auto bytes = p.bytes;
        // Flipping the low bit must be caught either when parsing or when verifying, and must
        // always come with a non-empty message.
        bytes[f.offset] ^= 0x01;
        const auto r = read_and_verify(bytes);
        ASSERT_FALSE(r.has_value()) << f.region;
        EXPECT_FALSE(r.error().message().empty()) << f.region;
    }
}

TEST(ProofBytesTest, TruncatedExtendedAndNonCanonicalBytes) {
    const auto& p = proved();
    const auto& common = p.data.common;
    // Both one byte too many and one byte too few must fail at parse time with "IoError". Parsing
    // checks the whole length, not just whether enough bytes were present.
    auto longer = p.bytes;
    longer.push_back(0);
    auto shorter = p.bytes;
    shorter.pop_back();
    for (const auto* b : {&longer, &shorter}) {
        const auto r = CompactProofWithPublicInputs::from_bytes(*b, p.proof.public_inputs, common);
        ASSERT_FALSE(r.has_value());
        EXPECT_EQ(r.error().message(), "IoError");
    }
    EXPECT_FALSE(CompactProofWithPublicInputs::from_bytes({}, {}, common).has_value());
    // Writes v little-endian into the trailing 8 proof-of-work bytes. F::ORDER is not a canonical
    // field element and must be refused; ORDER - 1 is the largest canonical value and parses.
    auto set_pow = [&](std::uint64_t v) {
        auto b = p.bytes;
        for (int i = 0; i < 8; ++i) b[b.size() - 8 + i] = static_cast<std::uint8_t>(v >> (8 * i));
        return b;
    };
    EXPECT_FALSE(CompactProofWithPublicInputs::from_bytes(set_pow(F::ORDER), {}, common).has_value());
    EXPECT_TRUE(CompactProofWithPublicInputs::from_bytes(set_pow(F::ORDER - 1), {}, common).has_value());
    // Parsing does not check the public-input count; that check is left to `verify`, which reports
    // the mismatch by message.
    const auto wrong_pi = CompactProofWithPublicInputs::from_bytes(p.bytes, {F(1)}, common);
    ASSERT_TRUE(wrong_pi.has_value());
    auto copy = *wrong_pi;
    EXPECT_EQ(std::move(copy)
                  .verify(p.data.verifier_only, common, p.data.prover_only.constants_sigmas_batch.polynomials)
                  .error()
                  .message(),
              "Number of public inputs doesn't match circuit data.");
    // A sigma polynomial swapped for another: the recomputed openings differ.
    auto polys = p.data.prover_only.constants_sigmas_batch.polynomials;
    // The batch holds the constants first and then the sigmas. Swapping the first two sigmas
    // changes the recomputed oracle-0 openings, so the unchanged bytes no longer verify.
    std::swap(polys[common.num_constants], polys[common.num_constants + 1]);
    auto again = *CompactProofWithPublicInputs::from_bytes(p.bytes, p.proof.public_inputs, common);
    EXPECT_FALSE(std::move(again).verify(p.data.verifier_only, common, polys).has_value());
}

TEST(ProofBytesTest, FullPoseidonProofKeepsOracleZero) {
    using C = PoseidonGoldilocksConfig;
    auto t = testing::toy_circuit(testing::fast(CircuitConfig::recursion_circuit_1()), Shape::Arithmetic, 13);
    auto data = build::build<C>(std::move(t.builder));
    util::timing::TimingTree timing;
    auto r = prover::prove_maybe_warmup<C>(data.prover_only, data.common, std::move(t.inputs), timing);
    ASSERT_TRUE(r.has_value());
    std::vector<std::uint8_t> bytes;
    // Full form: the written bytes must be consumed exactly and give back an equal proof.
    serialization::write_proof<C>(bytes, r->proof, {});
    serialization::Buffer buffer(bytes);
    auto back = buffer.read_proof<C>(data.common, {});
    ASSERT_TRUE(back.has_value());
    EXPECT_EQ(buffer.remaining(), 0u);
    EXPECT_TRUE(*back == r->proof);
    // Unlike the compact form, each initial-tree proof keeps all 4 oracle evals, including oracle
    // 0.
    EXPECT_EQ(back->opening_proof.query_round_proofs[0].initial_trees_proof.evals_proofs.size(), 4u);
}

TEST(ProofBytesTest, TargetByteForm) {
    std::vector<std::uint8_t> out;
    const iop::ext_target::ExtensionTarget t{{iop::target::Target::wire(2, 5), iop::target::Target::virtual_target(9)}};
    serialization::write_target_ext(out, t);
    // The tag byte 1 marks a wire, followed by row 2 and column 5 as 8-byte little-endian values.
    // The tag 0 marks a virtual target, followed by index 9 in the same 8-byte form: 26 bytes in
    // all.
    const std::vector<std::uint8_t> expected = {1, 2, 0, 0, 0, 0, 0, 0, 0, 5, 0, 0, 0, 0, 0, 0, 0,
                                                0, 9, 0, 0, 0, 0, 0, 0, 0};
    EXPECT_EQ(out, expected);
}

}  // namespace
}  // namespace trovek::plonk
