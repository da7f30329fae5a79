// Round trips mine -> byte and text forms -> parse -> plain verification, for
// both certificate versions and both job kinds, and a table of tampered plain
// proofs that verification rejects with its reason, never by throwing.
#include "holvex/api/verify/verify_plain_proof.hpp"

#include <functional>

#include <gtest/gtest.h>

#include "holvex/api/compiled_params.hpp"
#include "holvex/api/public_params.hpp"
#include "holvex/circuit/tile_fold.hpp"
#include "holvex/circuit/lumra_circuit_params.hpp"
#include "holvex/ffi/commitments.hpp"
#include "holvex/ffi/mine.hpp"
#include "holvex/ffi/plain_proof_parse.hpp"

namespace holvex::api::verify {
namespace {

using ffi::plain_proof::PlainProof;
using proof::IncompleteBlockHeader;
using proof::MiningConfiguration;
using proof::MoEConfig;
using proof::PeriodicPattern;

PeriodicPattern contiguous(std::uint32_t len) {
    PeriodicPattern p;
    p.shape = {{{1, len}, {len, 1}, {len, 1}}};
    return p;
}

// The smallest job that the statement checks accept: k = 16 r, r = 128,
// h * w = 32.
MiningConfiguration small_config() {
    MiningConfiguration c;
    c.common_dim = 2048;
    c.rank = 128;
    c.rows_pattern = contiguous(4);
    c.cols_pattern = contiguous(8);
    return c;
}

IncompleteBlockHeader header_with(std::uint32_t nbits) {
    IncompleteBlockHeader h;
    h.version = 3;
    h.merkle_root[5] = 0x42;
    h.timestamp = 1700000000;
    h.nbits = nbits;
    return h;
}

constexpr std::uint32_t kEasy = 0x207fffff;  // every hash passes
// Work is 2048 * 32 = 2^16 here; this compact target (2^239) scales to 2^255:
// about half of all hashes pass, so a jackpot recomputed differently from
// the miner's would be caught.
constexpr std::uint32_t kHalf = 0x1f008000;

PlainProof mine_dense(std::uint32_t nbits, bool salted, const MiningConfiguration& cfg = small_config(),
                      std::optional<ffi::mine::SignalRange> range = std::nullopt) {
    auto p = ffi::mine::mine(8, 16, cfg.common_dim, header_with(nbits), cfg, range, false, salted);
    EXPECT_TRUE(p.has_value()) << p.error().message();
    return *p;
}

std::string verdict(const PlainProof& p, std::uint32_t nbits, bool salted, bool use_override = false,
                    std::uint32_t override_nbits = 0) {
    platform::Status s;
    EXPECT_NO_THROW(s = verify_plain_proof(header_with(nbits), p, use_override, override_nbits, salted));
    return s ? "ok" : s.error().message();
}

TEST(VerifyPlainProof, DenseRoundTripBothVersions) {
    for (bool salted : {false, true}) {
        for (int run = 0; run < 3; ++run) {
            const PlainProof mined = mine_dense(kHalf, salted);
            auto from_bytes = PlainProof::deserialize_compat(mined.to_bytes());
            ASSERT_TRUE(from_bytes.has_value());
            auto from_text = PlainProof::from_base64(mined.to_base64());
            ASSERT_TRUE(from_text.has_value());
            EXPECT_EQ(*from_text, mined);
            EXPECT_EQ(verdict(*from_text, kHalf, salted), "ok");
        }
        // The legacy byte layout of the same proof verifies too.
        const PlainProof mined = mine_dense(kEasy, salted);
        auto legacy = mined.to_bytes();
        legacy.pop_back();
        auto old = PlainProof::deserialize_compat(legacy);
        ASSERT_TRUE(old.has_value());
        EXPECT_EQ(verdict(*old, kEasy, salted), "ok");
    }
}

// Every fold kernel this CPU runs mines proofs that verify: the miner's
// transcripts and jackpot hashes agree with the verifier's whichever kernel
// folds the tiles (the scalar one through the reference path).
TEST(VerifyPlainProof, MinedWithEveryFoldKernel) {
    namespace tf = circuit::tile_fold;
    for (const tf::Kernel kernel : {tf::Kernel::Scalar, tf::Kernel::Avx2, tf::Kernel::Avx512Vnni}) {
        if (!tf::kernel_checked(kernel)) continue;
        SCOPED_TRACE(tf::kernel_name(kernel));
        ffi::mine::set_fold_kernel(kernel);
        for (int run = 0; run < 3; ++run) EXPECT_EQ(verdict(mine_dense(kHalf, false), kHalf, false), "ok");
    }
    ffi::mine::set_fold_kernel(std::nullopt);
}

// Matrices of more than one 256 KiB subtree are hashed by the tasks that
// draw them: a serial fill (both below two fill parts), and a parallel one
// whose last part is short. A wrong side hash would give the miner other
// noise and jackpot keys than the verifier derives from the opened roots.
TEST(VerifyPlainProof, LargeMatricesHashedWhereTheyAreDrawn) {
    const MiningConfiguration cfg = small_config();
    for (auto [m, n] : {std::pair<std::size_t, std::size_t>{200, 200}, {300, 264}}) {
        SCOPED_TRACE(testing::Message() << m << " x " << n);
        for (int run = 0; run < 3; ++run) {
            auto p = ffi::mine::mine(m, n, cfg.common_dim, header_with(kHalf), cfg, std::nullopt, false, true);
            ASSERT_TRUE(p.has_value()) << p.error().message();
            EXPECT_EQ(verdict(*p, kHalf, true), "ok");
        }
    }
}

TEST(VerifyPlainProof, ParsedStatementOfAMinedProof) {
    const PlainProof mined = mine_dense(kEasy, true);
    auto parsed = PlainProof::parse_proof(mined, header_with(kEasy), true);
    ASSERT_TRUE(parsed.has_value()) << parsed.error().message();
    const auto& [params, priv] = *parsed;
    EXPECT_EQ(params.hash_a, mined.a.root());
    EXPECT_EQ(params.hash_b, mined.bt.root());
    proof::Bytes32 placeholder;
    placeholder.fill(0xff);
    EXPECT_EQ(params.hash_jackpot, placeholder);
    EXPECT_EQ(params.t_rows, mined.a.row_indices.front());
    EXPECT_EQ(params.t_cols, mined.bt.row_indices.front());
    EXPECT_TRUE(params.salted);
    EXPECT_EQ(params.mining_config, small_config());
    EXPECT_EQ(params.job_key(), ffi::mine::compute_job_key(header_with(kEasy), small_config()));
    ASSERT_EQ(priv.s_a.size(), 4u);
    ASSERT_EQ(priv.s_b.size(), 8u);
    EXPECT_EQ(priv.s_a[0].size(), 2048u);
    // Salted and unsalted statements of the same proof differ only in the flag
    // and so in the commitment seeds.
    auto unsalted = PlainProof::parse_proof(mined, header_with(kEasy), false);
    ASSERT_TRUE(unsalted.has_value());
    EXPECT_FALSE(unsalted->first.salted);
    EXPECT_NE(unsalted->first.commitment_hash(params.job_key()), params.commitment_hash(params.job_key()));
}

TEST(VerifyPlainProof, MixtureOfExpertsRoundTrip) {
    MiningConfiguration cfg = small_config();
    cfg.moe = MoEConfig{3, 2};
    for (bool salted : {false, true}) {
        // n = 8 = w: the winning tile covers all of its expert's columns.
        auto mined = ffi::mine::mine_moe(16, 8, 2048, header_with(kEasy), cfg, std::nullopt, false, salted);
        ASSERT_TRUE(mined.has_value()) << mined.error().message();
        auto text = PlainProof::from_base64(mined->to_base64());
        ASSERT_TRUE(text.has_value());
        EXPECT_EQ(*text, *mined);
        auto parsed = PlainProof::parse_proof(*text, header_with(kEasy), salted);
        ASSERT_TRUE(parsed.has_value()) << parsed.error().message();
        ASSERT_TRUE(parsed->first.moe.has_value());
        EXPECT_EQ(parsed->first.moe->hash_routing, mined->moe->routing_proof.root);
        EXPECT_EQ(parsed->first.moe->expert_idx, mined->moe->expert_idx);
        EXPECT_FALSE(parsed->second.s_routing.empty());
        EXPECT_EQ(verdict(*text, kEasy, salted), "MoE proof rejected by the dense-only softfork");
    }
}

// One field changed at a time; each is rejected with its reason.
TEST(VerifyPlainProof, TamperedProofsAreRejectedWithTheirReason) {
    const PlainProof good = mine_dense(kEasy, false);
    ASSERT_EQ(verdict(good, kEasy, false), "ok");
    struct Case {
        std::string name;
        std::function<void(PlainProof&)> change;
        std::string reason;  // exact, or a prefix when it ends with "..."
    };
    const std::vector<Case> cases{
        {"m", [](PlainProof& p) { p.m = 9; },
         "ensure_eq failed: A Merkle tree declares 16 leaves but m=9 k=2048 imply 18 || left = 16, right = 18"},
        {"m=3 k=1000, two leaves", [](PlainProof& p) { p.m = 3; p.k = 1000; p.a.proof.total_leaves = 2; },
         "ensure_eq failed: A Merkle tree declares 2 leaves but m=3 k=1000 imply 3 || left = 2, right = 3"},
        {"m wide", [](PlainProof& p) { p.m = std::size_t{1} << 32; }, "m exceeds u32"},
        {"n", [](PlainProof& p) { p.n = 17; },
         "ensure_eq failed: B^T Merkle tree declares 32 leaves but n=17 k=2048 (total columns 17) imply 34 || left = "
         "32, right = 34"},
        {"k", [](PlainProof& p) { p.k = 2112; }, "ensure_eq failed: A Merkle tree declares 16 leaves..."},
        {"k overflow", [](PlainProof& p) { p.k = 0xffffffffu; p.m = 0xffffffffu; p.n = 0xffffffffu; },
         "ensure_eq failed: A Merkle tree declares..."},
        {"noise_rank wide", [](PlainProof& p) { p.noise_rank = 70000; }, "noise_rank exceeds u16"},
        {"noise_rank 0", [](PlainProof& p) { p.noise_rank = 0; }, "noise_rank must be at least 1"},
        {"noise_rank above k", [](PlainProof& p) { p.noise_rank = 4096; },
         "k=2048 must be at least noise_rank=4096: no position of the common dimension is opened"},
        {"noise_rank 64", [](PlainProof& p) { p.noise_rank = 64; }, "ensure_eq failed: Hash A mismatch, job_key=[..."},
        {"noise_rank 3", [](PlainProof& p) { p.noise_rank = 3; }, "..."},
        {"A row = m", [](PlainProof& p) { p.a.row_indices.back() = 8; }, "routing entry 8 out of range for t=8"},
        {"A rows unordered", [](PlainProof& p) { std::swap(p.a.row_indices[0], p.a.row_indices[1]); },
         "pattern parsing error: Indices not strictly increasing"},
        {"A rows empty", [](PlainProof& p) { p.a.row_indices.clear(); }, "pattern parsing error: Empty indices"},
        {"A rows not periodic", [](PlainProof& p) { p.a.row_indices = {0, 1, 3}; }, "pattern parsing error"},
        {"A rows offset", [](PlainProof& p) { for (auto& r : p.a.row_indices) r += 1; },
         "pattern parsing error: offset 1 is not valid for pattern"},
        {"B^T rows beyond n", [](PlainProof& p) { for (auto& r : p.bt.row_indices) r += 16; },
         "B^T row index 16 out of range for n=16"},
        {"A leaf byte", [](PlainProof& p) { p.a.proof.leaf_data[0][5] ^= 1; },
         "ensure_eq failed: Hash A mismatch, job_key=[..."},
        {"B^T leaf byte", [](PlainProof& p) { p.bt.proof.leaf_data[0][100] ^= 0x80; },
         "ensure_eq failed: Hash B mismatch, job_key=[..."},
        {"A root", [](PlainProof& p) { p.a.proof.root[0] ^= 1; }, "ensure_eq failed: Hash A mismatch, job_key=[..."},
        {"B^T leaf count", [](PlainProof& p) { p.bt.proof.total_leaves = 31; },
         "ensure_eq failed: B^T Merkle tree declares 31 leaves..."},
        {"A sibling removed", [](PlainProof& p) { p.a.proof.siblings.clear(); }, "..."},
        {"A leaf dropped", [](PlainProof& p) {
             p.a.proof.leaf_data.pop_back();
             p.a.proof.leaf_indices.pop_back();
         }, "Failed to extract strip"},
        // A chunk index opened twice inside a strip fails, whatever the copy holds.
        {"A chunk opened twice", [](PlainProof& p) {
             p.a.proof.leaf_data.push_back({});
             p.a.proof.leaf_indices.push_back(0);
         }, "Failed to extract strip"},
        {"B^T chunk opened twice, same bytes", [](PlainProof& p) {
             p.bt.proof.leaf_data.push_back(p.bt.proof.leaf_data.back());
             p.bt.proof.leaf_indices.push_back(p.bt.proof.leaf_indices.back());
         }, "Failed to extract strip"},
        {"huge k, few chunks", [](PlainProof& p) {
             p.m = p.n = 1;
             p.k = 0xffffffc0u;  // 4 GiB rows: refused before any work in proportion to them
             p.a.proof.total_leaves = p.bt.proof.total_leaves = 4194304;
             p.a.row_indices = {0};
             p.bt.row_indices = {0};
         }, "Failed to extract strip"},
        {"k zero", [](PlainProof& p) { p.k = 0; p.a.proof.total_leaves = 0; p.bt.proof.total_leaves = 0; },
         "k=0 must be at least noise_rank=128: no position of the common dimension is opened"},
        {"MoE part added", [](PlainProof& p) {
             p.moe = ffi::plain_proof::MoEProofParams{2, 1, 0, {8, 8}, {0, 1, 2, 3}, p.a.proof};
         }, "..."},
    };
    for (const auto& c : cases) {
        PlainProof p = good;
        c.change(p);
        const std::string got = verdict(p, kEasy, false);
        EXPECT_NE(got, "ok") << c.name;
        if (c.reason.ends_with("...")) {
            EXPECT_TRUE(got.starts_with(c.reason.substr(0, c.reason.size() - 3))) << c.name << ": " << got;
        } else {
            EXPECT_EQ(got, c.reason) << c.name;
        }
    }
}

TEST(VerifyPlainProof, TargetsAndStatementChecks) {
    const PlainProof good = mine_dense(kEasy, false);
    // An override target of 0: no non-zero hash meets it.
    EXPECT_EQ(verdict(good, kEasy, false, true, 0),
              "Jackpot condition not satisfied: hash does not meet difficulty target");
    // Verified under the other certificate version the seeds differ; with an
    // easy target the jackpot still passes, so the flag shows in parsing only.
    EXPECT_EQ(verdict(good, kEasy, true), "ok");

    // Rank 64: accepted by the statement checks, refused by the rank penalty.
    MiningConfiguration r64 = small_config();
    r64.rank = 64;
    r64.common_dim = 1024;
    EXPECT_EQ(verdict(mine_dense(kEasy, false, r64), kEasy, false), "Rank must be >= 128 || r=64");
    // A tile of 4 x 4 is below the checks' minimum.
    MiningConfiguration tiny = small_config();
    tiny.cols_pattern = contiguous(4);
    EXPECT_EQ(verdict(mine_dense(kEasy, false, tiny), kEasy, false), "Inner hash size must be >= 32 || h=4 w=4");
    // Entries outside [-64, 64].
    const std::string out_of_range =
        verdict(mine_dense(kEasy, false, small_config(), ffi::mine::SignalRange{-128, 127}), kEasy, false);
    EXPECT_TRUE(out_of_range.starts_with("Matrix value ")) << out_of_range;
    EXPECT_TRUE(out_of_range.ends_with(" out of range [-64, 64]")) << out_of_range;
}

TEST(VerifyPlainProof, HostileMixtureOfExpertsParts) {
    MiningConfiguration cfg = small_config();
    cfg.moe = MoEConfig{3, 2};
    auto mined = ffi::mine::mine_moe(16, 8, 2048, header_with(kEasy), cfg, std::nullopt, false, false);
    ASSERT_TRUE(mined.has_value());
    const PlainProof good = *mined;
    auto parse = [](const PlainProof& p) {
        std::string out;
        EXPECT_NO_THROW({
            auto r = PlainProof::parse_proof(p, header_with(kEasy), false);
            out = r ? "ok" : r.error().message();
        });
        return out;
    };
    ASSERT_EQ(parse(good), "ok");
    struct Case {
        std::string name;
        std::function<void(PlainProof&)> change;
        std::string reason;
    };
    const std::vector<Case> cases{
        {"expert_idx = e", [](PlainProof& p) { p.moe->expert_idx = 3; },
         "Condition failed: `(moe.expert_idx as usize) < moe.e`"},
        {"offsets count", [](PlainProof& p) { p.moe->routing_end_offsets.pop_back(); },
         "Condition failed: `moe.e == moe.routing_end_offsets.len()`"},
        {"B^T rows of another expert", [](PlainProof& p) { p.moe->expert_idx = (p.moe->expert_idx + 1) % 3; },
         "B column index ..."},
        {"routing base beyond the data", [](PlainProof& p) {
             p.moe->expert_idx = 1;
             for (auto& r : p.bt.row_indices) r = r % 8 + 8;
             p.moe->routing_end_offsets[0] = 4000000000u;
         }, "routing index 4000000000 (expert offset 4000000000 + inner 0) falls outside the routing entries (32)"},
        {"inner rows", [](PlainProof& p) { p.moe->inner_a_rows = {2, 3, 4, 5}; }, "..."},
        {"inner row wide", [](PlainProof& p) { p.moe->inner_a_rows[0] = std::size_t{1} << 40; },
         "MoE inner A row index exceeds u32"},
        {"routing leaf byte", [](PlainProof& p) { p.moe->routing_proof.leaf_data[0][0] ^= 1; }, "..."},
        {"routing leaf count", [](PlainProof& p) { p.moe->routing_proof.total_leaves = 7; },
         "ensure_eq failed: routing Merkle tree declares 7 leaves but m=16 top_k=2 imply 1 || left = 7, right = 1"},
        {"too many experts", [](PlainProof& p) {
             p.moe->e = 1025;
             p.moe->routing_end_offsets.resize(1025, 32);
             p.bt.proof.total_leaves = 8 * 1025 * 2;
         }, "number of experts 1025 exceeds maximum 1024"},
        {"e wide", [](PlainProof& p) { p.moe->e = 70000; }, "e exceeds u16"},
    };
    for (const auto& c : cases) {
        PlainProof p = good;
        c.change(p);
        const std::string got = parse(p);
        EXPECT_NE(got, "ok") << c.name;
        if (c.reason.ends_with("...")) {
            EXPECT_TRUE(got.starts_with(c.reason.substr(0, c.reason.size() - 3))) << c.name << ": " << got;
        } else {
            EXPECT_EQ(got, c.reason) << c.name;
        }
        EXPECT_NO_THROW((void)verify_plain_proof(header_with(kEasy), p, false, 0, false)) << c.name;
    }
}

TEST(LumraCircuitParams, TraceSizeAndLimits) {
    using circuit::lumra_circuit::LumraCircuitParams;
    using circuit::lumra_program::row_estimate;
    // k = 2048, r = 128: 16 chunks of 8 rows over (4/2)*(8/2) = 8 blocks.
    EXPECT_EQ(row_estimate(10, 2048, 128, 4, 8), 1024u);
    EXPECT_EQ(row_estimate(200, 2048, 128, 4, 8), 1608u);  // the BLAKE3 rows dominate
    EXPECT_EQ(row_estimate(3, 64, 128, 4, 8), 32u);        // k < rank: no matmul rows
    // r = 64 (5 rows per chunk), f = 32: every word folds twice, l = 5 + 0.
    EXPECT_EQ(row_estimate(1, 2048, 64, 2, 2), 5u * 32u);
    EXPECT_EQ(LumraCircuitParams::defaults(14).rate_bits_0, 2u);
    EXPECT_EQ(LumraCircuitParams::defaults(15).rate_bits_0, 1u);

    proof_utils::CompiledPublicParams compiled;
    compiled.k = 2048;
    compiled.rank = 128;
    compiled.h = 4;
    compiled.w = 8;
    auto p = LumraCircuitParams::defaults(19);
    EXPECT_TRUE(p.sanity_check(compiled).has_value());
    p.rate_bits_0 = 2;
    EXPECT_EQ(p.sanity_check(compiled).error().message(),
              "Verifier supports rate-expanded stark degree bits <= 20, got 21");
    p = LumraCircuitParams::defaults(20);
    EXPECT_EQ(p.sanity_check(compiled).error().message(), "Verifier supports stark degree bits <= 19, got 20");
    p = LumraCircuitParams::defaults(13);
    p.pow_bits_1 = 17;
    EXPECT_EQ(p.sanity_check(compiled).error().message(),
              "Stage 1: (rate_bits, pow_bits) must be one of [(3, 18)], got (3, 17)");
    p = LumraCircuitParams::defaults(13);
    p.rate_bits_0 = 3;
    EXPECT_EQ(p.sanity_check(compiled).error().message(),
              "Stage 0: (rate_bits, pow_bits) must be one of [(1, 18), (2, 18)], got (3, 18)");
    compiled.h = compiled.w = 1 << 12;  // 4M blocks: beyond the RAM-lookup rows
    EXPECT_EQ(LumraCircuitParams::defaults(13).sanity_check(compiled).error().message(), "Too many rows for RAM lookup");
}

}  // namespace
}  // namespace holvex::api::verify
