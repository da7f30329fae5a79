// Version-1 plain-proof verification end to end: mined jobs, the signal
// range, the difficulty test with and without override, and hostile input.
#include <gtest/gtest.h>

#include <string>

#include "holvex/ffi/mine.hpp"
#include "holvex/v1/api/tests/fixtures.hpp"
#include "holvex/v1/api/verify.hpp"

namespace holvex::v1::api::verify {
namespace {

namespace fx = proof::testing_fixtures;
using plain_proof::PlainProof;

constexpr std::uint32_t kEasy = 0x207FFFFF;  // scaled by any work: every hash passes
const std::string kSuccess = "<ok>";
const std::string kJackpot = "Jackpot condition not satisfied: hash does not meet difficulty target";

std::string verdict(const proof::IncompleteBlockHeader& header, const PlainProof& p, bool use_override = false,
                    std::uint32_t nbits = 0) {
    const auto r = verify_plain_proof(header, p, use_override, nbits);
    return r ? kSuccess : r.error().message();
}


TEST(V1VerifyPlainProofTest, MinedJobsAreJudgedByTheirJackpot) {
    // Work h * w * k = 4 * 8 * 1024 = 2^15; nbits 0x20000020 is the target
    // 32 * 2^232 = 2^237, so the bound is 2^252: one tile in 16 passes. A
    // transcript that differed from the miner's would pass only by chance.
    proof::IncompleteBlockHeader header = fx::header();
    header.nbits = 0x20000020;
    const auto config = fx::config(1024, 64, 4, 8);
    for (int attempt = 0; attempt < 3; ++attempt) {
        const auto mined = holvex::ffi::mine::mine(64, 64, 1024, header, fx::current_config(config), std::nullopt, false, false);
        ASSERT_TRUE(mined) << mined.error().message();
        EXPECT_EQ(verdict(header, *mined), kSuccess);

        const auto wrong = holvex::ffi::mine::mine(64, 64, 1024, header, fx::current_config(config), std::nullopt, true, false);
        ASSERT_TRUE(wrong) << wrong.error().message();
        EXPECT_EQ(verdict(header, *wrong), kJackpot);
        // The same tile passes under an override that admits every hash.
        EXPECT_EQ(verdict(header, *wrong, true, kEasy), kSuccess);
    }
}

struct SignalCase {
    int a_value;  // written into A strip 1
    int b_value;  // written into B strip 0
    std::string expected;
};

TEST(V1VerifyPlainProofTest, SignalRange) {
    const std::vector<SignalCase> cases = {
        {-64, 64, kSuccess},
        {64, -64, kSuccess},
        {-65, 0, "Matrix value -65 out of range [-64, 64]"},
        {65, 0, "Matrix value 65 out of range [-64, 64]"},
        {0, 65, "Matrix value 65 out of range [-64, 64]"},
        {0, -128, "Matrix value -128 out of range [-64, 64]"},
        // Every A strip is checked before the first B strip.
        {-65, 65, "Matrix value -65 out of range [-64, 64]"},
    };
    for (const auto& c : cases) {
        fx::Job job = fx::random_job(fx::config(1024, 64, 4, 8), 32, 32, 9);
        job.a_at(9, 700) = static_cast<std::uint8_t>(static_cast<std::int8_t>(c.a_value));
        job.bt_at(16, 3) = static_cast<std::uint8_t>(static_cast<std::int8_t>(c.b_value));
        // Values outside the tile's rows are not looked at.
        job.a_at(0, 0) = 0x80;
        const PlainProof p = fx::plain_proof(job, fx::range(8, 4), fx::range(16, 8));
        EXPECT_EQ(verdict(job.header, p, true, kEasy), c.expected) << c.a_value << " " << c.b_value;
    }
}

TEST(V1VerifyPlainProofTest, OverrideRulesAndIgnoredParts) {
    fx::Job job = fx::random_job(fx::config(1024, 64, 4, 8), 32, 32, 13);
    job.header.nbits = 0;  // target 0: only an all-zero hash would pass
    const PlainProof p = fx::plain_proof(job, fx::range(4, 4), fx::range(8, 8));
    EXPECT_EQ(verdict(job.header, p), kJackpot);
    EXPECT_EQ(verdict(job.header, p, true, kEasy), kSuccess);
    EXPECT_EQ(verdict(job.header, p, true, 0), kJackpot);

    // A mixture-of-experts part is not read: the proof is judged as dense.
    PlainProof with_moe = p;
    with_moe.moe = holvex::ffi::plain_proof::MoEProofParams{};
    with_moe.moe->e = 3;
    with_moe.moe->top_k = 7;
    with_moe.moe->routing_end_offsets = {1, 2};
    EXPECT_EQ(verdict(job.header, with_moe, true, kEasy), kSuccess);
    EXPECT_EQ(verdict(job.header, with_moe), kJackpot);

    // The header is part of the job key: another header makes the roots disagree.
    proof::IncompleteBlockHeader other = job.header;
    other.timestamp += 1;
    EXPECT_TRUE(verdict(other, p, true, kEasy).starts_with("ensure_eq failed: Hash A mismatch"));
}

TEST(V1VerifyPlainProofTest, HostileProofsAreRejectedWithoutThrowing) {
    const fx::Job job = fx::random_job(fx::config(1024, 64, 4, 8), 32, 32, 17);
    const PlainProof honest = fx::plain_proof(job, fx::range(4, 4), fx::range(8, 8));
    std::vector<PlainProof> hostile(6, honest);
    hostile[0].noise_rank = 0;
    hostile[1].k = ~std::uint64_t{0};
    hostile[2].m = ~std::uint64_t{0};
    hostile[3].a.row_indices.clear();
    hostile[4].bt.proof.leaf_data.clear();
    hostile[5].a.proof.root.fill(0);
    for (const auto& p : hostile) {
        std::string result;
        ASSERT_NO_THROW(result = verdict(job.header, p, true, kEasy));
        EXPECT_NE(result, kSuccess);
    }
}

}  // namespace
}  // namespace holvex::v1::api::verify
