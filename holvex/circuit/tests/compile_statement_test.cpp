// Compiling statements and checking private witnesses against them, on real
// matrices whose commitments come from the BLAKE3 library.
#include <gtest/gtest.h>

#include <blake3.h>

#include <random>

#include "holvex/api/tests/fixtures.hpp"
#include "holvex/api/public_params.hpp"
#include "holvex/circuit/tests/reference_blake3.hpp"
#include "platform/panic.hpp"

namespace compile_statement_test {
namespace {

using namespace holvex::api::proof;
using holvex::circuit::chip::blake3::program::Block;
using holvex::circuit::chip::blake3::program::ChainingValue;
using holvex::circuit::chip::blake3::program::MessageKind;
using holvex::circuit::chip::blake3::program::ProofSource;
namespace fx = testing_fixtures;
namespace ref = reference_blake3;

// Renders the 32 bytes as a bracketed decimal list such as "[1, 0, ..., 255]". This matches how
// the ensure_eq mismatch messages print a Bytes32, so the failure tests can build their expected
// text from it.
std::string debug(const Bytes32& b) {
    std::string s = "[";
    for (std::size_t i = 0; i < 32; ++i) s += (i ? ", " : "") + std::to_string(b[i]);
    return s + "]";
}

// Draws n bytes from a 32-bit Mersenne Twister, each byte being the low 8 bits of one draw, then
// zero-pads up to the next multiple of 1024. For example, n = 1500 becomes 2048 bytes with 548
// trailing zeros, n = 1024 is unchanged and n = 0 stays empty. A fixed seed gives the same matrix
// on every run.
std::vector<std::uint8_t> random_padded(std::size_t n, std::uint32_t seed) {
    std::mt19937 rng(seed);
    std::vector<std::uint8_t> out(n);
    for (auto& b : out) b = static_cast<std::uint8_t>(rng());
    out.resize((n + 1023) / 1024 * 1024, 0);
    return out;
}

// One-shot keyed BLAKE3 of the whole buffer, padding included, through the library. These are the
// values written into the statement's commitments.
Bytes32 keyed_hash(const Bytes32& key, const std::vector<std::uint8_t>& bytes) {
    blake3_hasher h;
    blake3_hasher_init_keyed(&h, key.data());
    blake3_hasher_update(&h, bytes.data(), bytes.size());
    Bytes32 out;
    blake3_hasher_finalize(&h, out.data(), out.size());
    return out;
}

// A statement over random matrices with its honest witness, built the way a
// prover would: strips of the tile rows, external blocks and subtree CVs at
// the program's locations.
struct Job {
    // The constructor overwrites hash_a, hash_b and, for a mixture-of-experts statement,
    // hash_routing with the commitments of the random bytes.
    PublicProofParams statement;
    // Filled by the constructor from the same bytes the commitments were taken over, so it is the
    // honest witness for the statement.
    PrivateProofParams witness;

    // The commitments are set before compile() because compiling depends on them: the
    // FillDummyMerkleProof test shows that new commitments give new seeds.
    explicit Job(PublicProofParams p) : statement(std::move(p)) {
        const auto& config = statement.mining_config;
        const std::size_t k = config.common_dim;
        // A dense statement has one expert, so B^T is n rows of k bytes. A mixture-of-experts
        // statement stores e such matrices back to back.
        const std::size_t experts = config.moe ? config.moe->e : 1;
        const Bytes32 key = statement.job_key();
        // Seeds 1, 2 and 3 keep A, B^T and the routing bytes on distinct streams.
        const std::vector<std::uint8_t> a = random_padded(statement.m * k, 1);
        const std::vector<std::uint8_t> bt = random_padded(experts * statement.n * k, 2);
        std::vector<std::uint8_t> routing;
        statement.hash_a = keyed_hash(key, a);
        statement.hash_b = keyed_hash(key, bt);
        if (statement.moe) {
            // The routing data is sized 4 * m * top_k bytes before padding.
            routing = random_padded(4 * statement.m * config.moe->top_k, 3);
            statement.moe->hash_routing = keyed_hash(key, routing);
        }

        const auto compiled = statement.compile();
        const std::size_t len = compiled.program.strip_len;
        // Each strip is the first strip_len bytes of a selected row, starting at byte r * k. With
        // with_row_tails, strip_len is shorter than k, so the row tails are left out of the
        // strips.
        for (std::size_t r : compiled.a_rows) witness.s_a.emplace_back(a.begin() + r * k, a.begin() + r * k + len);
        for (std::size_t r : compiled.b_cols) witness.s_b.emplace_back(bt.begin() + r * k, bt.begin() + r * k + len);
        // Routing strips are whole 64-byte blocks at byte 64 * b, one per block index from
        // routing_blake_hotspot_rows.
        if (compiled.moe_hotspots) {
            for (std::uint32_t b : holvex::circuit::chip::blake3::program::routing_blake_hotspot_rows(
                     compiled.moe_hotspots->routing_base, compiled.moe_hotspots->inner_rows)) {
                witness.s_routing.emplace_back(routing.begin() + 64 * b, routing.begin() + 64 * b + 64);
            }
        }
        // Any source other than A or Bt selects the routing bytes.
        auto bytes = [&](ProofSource s) -> const std::vector<std::uint8_t>& {
            return s == ProofSource::A ? a : s == ProofSource::Bt ? bt : routing;
        };
        // One 64-byte block is copied per location, in the program's order, because the witness
        // list is matched to aux_msg_locations by position.
        for (const auto& loc : compiled.program.aux_msg_locations) {
            Block block;
            std::copy_n(bytes(loc.source).begin() + loc.offset, 64, block.begin());
            witness.external_msgs.push_back(block);
        }
        // Each external CV is the reference chaining value of bytes [start, end) of its source
        // under the job key. The final false, unlike the true used for whole-buffer roots in
        // evaluate_test, asks for a non-root value.
        for (const auto& loc : compiled.program.aux_cv_locations) {
            witness.external_cvs.push_back(
                ref::bytes(ref::subtree_cv(bytes(loc.source), ref::words(key.data()), loc.start, loc.end, false)));
        }
    }
};

// Dereferences the optional without a check, so it is only used on byte strings that decode.
PeriodicPattern pattern(std::vector<std::uint8_t> bytes) { return *PeriodicPattern::from_bytes(bytes); }

// The dense statement with k = 4160: the last 64 bytes of every row are
// hashed but not opened, so the program has external message blocks.
PublicProofParams with_row_tails() {
    PublicProofParams p = fx::dense_params();
    // 4160 = 4096 + 64, which adds one 64-byte block to every row.
    p.mining_config.common_dim = 4160;
    return p;
}

// The pattern [0, 1, 16, 17] is shifted by t_cols = 4 to give 4, 5, 20, 21. In the
// mixture-of-experts statement it is also shifted by expert_idx * n = 2 * 100 = 200, giving 204,
// 205, 220, 221.
TEST(BColsIndices, DenseAndExpertShifted) {
    PublicProofParams p = fx::dense_params();
    p.mining_config.cols_pattern = pattern({0, 1, 7, 1, 0, 0});  // [0, 1, 16, 17]
    ASSERT_EQ(p.mining_config.cols_pattern.to_list(), (std::vector<std::uint32_t>{0, 1, 16, 17}));
    p.t_cols = 4;
    EXPECT_EQ(p.b_cols_indices(), (std::vector<std::uint32_t>{4, 5, 20, 21}));

    PublicProofParams moe = fx::moe_params();
    moe.mining_config.cols_pattern = p.mining_config.cols_pattern;
    moe.t_cols = 4;
    moe.n = 100;
    moe.moe->expert_idx = 2;
    EXPECT_EQ(moe.b_cols_indices(), (std::vector<std::uint32_t>{204, 205, 220, 221}));
}

// The dense fixture opens A rows 16..23 and B columns 4..7, with strip_len equal to k = 4096 and
// no routing strips.
TEST(Compile, DenseStatement) {
    const PublicProofParams p = fx::dense_params();
    const auto c = p.compile();
    EXPECT_EQ(c.job_key, p.job_key());
    EXPECT_EQ(c.seeds, p.commitment_hash(p.job_key()));
    EXPECT_EQ(c.a_rows, (std::vector<std::size_t>{16, 17, 18, 19, 20, 21, 22, 23}));
    EXPECT_EQ(c.b_cols, (std::vector<std::size_t>{4, 5, 6, 7}));
    EXPECT_EQ(c.k, 4096u);
    EXPECT_EQ(c.h, 8u);
    EXPECT_EQ(c.w, 4u);
    EXPECT_EQ(c.rank, 128u);
    EXPECT_FALSE(c.moe_hotspots.has_value());
    EXPECT_EQ(c.program.num_a_strips, 8u);
    EXPECT_EQ(c.program.num_b_strips, 4u);
    EXPECT_EQ(c.program.strip_len, 4096u);
    EXPECT_EQ(c.program.num_routing_strips, 0u);
    for (const auto& ins : c.program.instructions) EXPECT_FALSE(ins.is_hash_routing);
}

TEST(Compile, MoeRoutingBase) {
    PublicProofParams p = fx::moe_params();
    auto c = p.compile();
    ASSERT_TRUE(c.moe_hotspots.has_value());
    EXPECT_EQ(c.moe_hotspots->routing_base, 100u);  // entry 0 of the offsets
    EXPECT_EQ(c.moe_hotspots->inner_rows, (std::vector<std::uint32_t>{16, 17, 18, 19, 20, 21, 22, 23}));
    EXPECT_EQ(c.a_rows, (std::vector<std::size_t>{3, 10, 20, 40, 41, 90, 200, 255}));
    // Expert 1 with n = 128 shifts columns 4..7 by 128.
    EXPECT_EQ(c.b_cols, (std::vector<std::size_t>{132, 133, 134, 135}));  // expert 1 of n = 128
    // Entries 116..123 lie in routing block 7.
    EXPECT_EQ(c.program.num_routing_strips, 1u);

    // The expected bases track expert_idx. Expert 0 gives 0 whatever the offsets are, expert 1
    // gave offsets[0] = 100, and expert 3 with offsets {7, 9, 11, 512} is expected to give
    // offsets[2] = 11.
    p.moe->expert_idx = 0;
    EXPECT_EQ(p.compile().moe_hotspots->routing_base, 0u);
    p.moe->routing_offsets = {7, 9, 11, 512};
    EXPECT_EQ(p.compile().moe_hotspots->routing_base, 0u);
    p.moe->expert_idx = 3;
    EXPECT_EQ(p.compile().moe_hotspots->routing_base, 11u);
}

// Inconsistent statements make compile() throw platform::Panic rather than return an error. The
// ADD_FAILURE records the case where nothing is thrown.
TEST(Compile, InternalFailures) {
    PublicProofParams tail_without_config = fx::moe_params();
    tail_without_config.mining_config.moe.reset();
    try {
        (void)tail_without_config.compile();
        ADD_FAILURE() << "no panic";
    } catch (const platform::Panic& p) {
        EXPECT_EQ(p.message(), "MoE params present");
    }
    PublicProofParams rank0 = fx::dense_params();
    rank0.mining_config.rank = 0;
    EXPECT_THROW((void)rank0.compile(), platform::Panic);
}

// Covers a dense statement, one with external message blocks, and a mixture-of-experts statement.
TEST(SanityCheckPrivateParams, HonestWitnessesPass) {
    for (const PublicProofParams& p : {fx::dense_params(), with_row_tails(), fx::moe_params()}) {
        const Job job(p);
        const auto status = job.statement.sanity_check_private_params(job.witness);
        EXPECT_TRUE(status.has_value()) << status.error().message();
    }
}

TEST(SanityCheckPrivateParams, Failures) {
    const Job job(with_row_tails());
    const std::size_t msgs = job.witness.external_msgs.size();
    const std::size_t cvs = job.witness.external_cvs.size();
    ASSERT_GT(msgs, 0u);
    ASSERT_GT(cvs, 0u);
    auto message = [&](const PrivateProofParams& w) {
        const auto status = job.statement.sanity_check_private_params(w);
        return status.has_value() ? std::string("ok") : status.error().message();
    };

    PrivateProofParams fewer_msgs = job.witness;
    fewer_msgs.external_msgs.pop_back();
    // Clearing s_a while the message still reports the message count shows that the count
    // comparison comes first.
    fewer_msgs.s_a.clear();  // the counts are checked before any evaluation
    EXPECT_EQ(message(fewer_msgs), fmt::format("ensure_eq failed: external_msgs length mismatch expected={}, found={} "
                                               "|| left = {}, right = {}",
                                               msgs, msgs - 1, msgs, msgs - 1));

    PrivateProofParams more_cvs = job.witness;
    more_cvs.external_cvs.push_back({});
    EXPECT_EQ(message(more_cvs), fmt::format("ensure_eq failed: external_cvs length mismatch expected={}, found={} "
                                             "|| left = {}, right = {}",
                                             cvs, cvs + 1, cvs, cvs + 1));

    PrivateProofParams bad_strip_count = job.witness;
    bad_strip_count.s_b.pop_back();
    // Three B strips are supplied where the program expects four.
    EXPECT_EQ(message(bad_strip_count), "ensure_eq failed: left = 3, right = 4");

    PrivateProofParams flipped_a = job.witness;
    // One bit of A strip 2 is flipped. The expected message pairs the committed hash_a (left) with
    // the hash that evaluate_blake computes from the flipped witness (right).
    flipped_a.s_a[2][100] ^= 1;
    const auto evaluated_a = job.statement.compile().program.evaluate_blake(job.statement.job_key(),
                                                                           flipped_a.witness(), std::nullopt);
    ASSERT_TRUE(evaluated_a.has_value());
    EXPECT_EQ(message(flipped_a), "ensure_eq failed: hash_a mismatch || left = " + debug(job.statement.hash_a) +
                                      ", right = " + debug(evaluated_a->first));

    PrivateProofParams flipped_cv = job.witness;
    flipped_cv.external_cvs.back()[0] ^= 1;  // the last CV belongs to B^T
    // Only the prefix is compared, since the right-hand hash comes from the corrupted CV.
    EXPECT_TRUE(message(flipped_cv).starts_with("ensure_eq failed: hash_b mismatch || left = " +
                                                debug(job.statement.hash_b)));
}

TEST(SanityCheckPrivateParams, RoutingMismatchPassesThrough) {
    Job job(fx::moe_params());
    // Changing one byte of the committed routing hash must surface as an error message rather than
    // a panic.
    job.statement.moe->hash_routing[5] ^= 1;
    const auto status = job.statement.sanity_check_private_params(job.witness);
    ASSERT_FALSE(status.has_value());
    EXPECT_TRUE(status.error().message().starts_with(
        "ensure_eq failed: hash_routing mismatch between Blake evaluation and public commitment || left = "));
}

// Builds strips of the counts the compiled statement expects, all zero, with empty external block
// and CV lists. Each routing strip is one zero 64-byte block.
PrivateProofParams zero_strips(const holvex::api::proof_utils::CompiledPublicParams& c) {
    PrivateProofParams zero;
    zero.s_a.assign(c.h, std::vector<std::uint8_t>(c.program.strip_len, 0));
    zero.s_b.assign(c.w, std::vector<std::uint8_t>(c.program.strip_len, 0));
    zero.s_routing.assign(c.program.num_routing_strips, std::vector<std::uint8_t>(64, 0));
    return zero;
}

// fill_dummy_merkle_proof must return zero external blocks and CVs and rewrite only hash_a and
// hash_b so that the zero witness passes the sanity check. Mixture-of-experts statements are
// covered by the next test.
TEST(FillDummyMerkleProof, ZeroWitnessBecomesConsistent) {
    for (PublicProofParams p : {fx::dense_params(), with_row_tails()}) {
        const PublicProofParams before = p;
        const auto compiled = p.compile();
        const PrivateProofParams zero = zero_strips(compiled);

        const auto filled = p.fill_dummy_merkle_proof(zero);
        ASSERT_TRUE(filled.has_value()) << filled.error().message();
        EXPECT_EQ(filled->external_msgs, std::vector<Block>(compiled.program.num_external_msgs(), Block{}));
        EXPECT_EQ(filled->external_cvs,
                  std::vector<ChainingValue>(compiled.program.num_external_cvs(), ChainingValue{}));
        EXPECT_EQ(filled->s_a, zero.s_a);
        EXPECT_EQ(filled->s_b, zero.s_b);
        EXPECT_NE(p.hash_a, before.hash_a);
        EXPECT_NE(p.hash_b, before.hash_b);
        // Only the two commitments changed.
        PublicProofParams restored = p;
        restored.hash_a = before.hash_a;
        restored.hash_b = before.hash_b;
        EXPECT_EQ(restored, before);
        const auto status = p.sanity_check_private_params(*filled);
        EXPECT_TRUE(status.has_value()) << status.error().message();
        // The new commitments feed the seeds of a fresh compilation.
        EXPECT_NE(p.compile().seeds, compiled.seeds);
    }
}

TEST(FillDummyMerkleProof, ErrorLeavesTheStatementUnchanged) {
    PublicProofParams p = fx::dense_params();
    const PublicProofParams before = p;
    PrivateProofParams too_few;  // no strips at all
    const auto filled = p.fill_dummy_merkle_proof(too_few);
    ASSERT_FALSE(filled.has_value());
    // No A strips were given while the dense fixture expects eight, and the statement is left
    // untouched on this error path.
    EXPECT_EQ(filled.error().message(), "ensure_eq failed: left = 0, right = 8");
    EXPECT_EQ(p, before);

    // A mixture-of-experts statement whose routing hash the zero routing
    // blocks do not reproduce.
    PublicProofParams moe = fx::moe_params();
    const PublicProofParams moe_before = moe;
    // Zero routing blocks cannot reproduce the committed routing hash. The call fails and hash_a
    // and hash_b are also left as they were.
    const auto routing = moe.fill_dummy_merkle_proof(zero_strips(moe.compile()));
    ASSERT_FALSE(routing.has_value());
    EXPECT_TRUE(routing.error().message().starts_with("ensure_eq failed: hash_routing mismatch"));
    EXPECT_EQ(moe, moe_before);
}

}  // namespace
}  // namespace compile_statement_test
