// Version-1 records: pattern and configuration byte forms, public data,
// proof data, the statement hashes and the field-element commitment.
#include <gtest/gtest.h>

#include <blake3.h>

#include <numeric>
#include <string>
#include <vector>

#include "holvex/api/proof_utils.hpp"
#include "holvex/v1/api/proof.hpp"
#include "holvex/v1/api/tests/fixtures.hpp"

namespace holvex::v1::api::proof {
namespace {

using trovek::field::GoldilocksField;
using Bytes = std::vector<std::uint8_t>;
// The Goldilocks order p = 2^64 - 2^32 + 1.
constexpr std::uint64_t P = GoldilocksField::ORDER;

// Gives "<ok>" on success, otherwise the outermost message.
std::string error_of(const auto& result) { return result ? "<ok>" : result.error().message(); }

using Shape = PeriodicPattern::Shape;

TEST(V1PatternTest, ByteFormExamples) {
    struct Case {
        Bytes bytes;
        std::string error;  // empty: decodes to `shape`
        Shape shape;
    };
    // The six bytes form three pairs, one per dimension, and the bytes 0xFF and 0x7F give lengths
    // 256 and 128. In the second case the strides 1, 512 and 131072 with lengths 256, 128 and 128
    // give a period of 131072 * 128 = 2^24, the limit, and raising the last length byte by one
    // exceeds it.
    const std::vector<Case> cases = {
        {{0, 0, 0, 0, 0, 0}, "", Shape{{{1, 1}, {1, 1}, {1, 1}}}},
        {{0x00, 0xFF, 0x01, 0x7F, 0x01, 0x7F}, "", Shape{{{1, 256}, {512, 128}, {131072, 128}}}},
        {{0x00, 0xFF, 0x01, 0x7F, 0x01, 0x80}, "Pattern must have period <= 2^24", {}},
        {{0x01, 0, 0, 0, 0, 0}, "Using non-canonical representation", {}},
        {{0x00, 0x03, 0x00, 0x01, 0x00, 0x00}, "A single stride must not be broken", {}},
        {{0, 0, 0, 0, 0}, "Expected 6 bytes, got 5", {}},
    };
    // Every successful decode must also report is_valid.
    for (const auto& c : cases) {
        const auto decoded = PeriodicPattern::from_bytes(c.bytes);
        if (c.error.empty()) {
            ASSERT_TRUE(decoded) << decoded.error().message();
            EXPECT_EQ(decoded->shape, c.shape);
            EXPECT_TRUE(decoded->is_valid());
        } else {
            EXPECT_EQ(error_of(decoded), c.error);
        }
    }
    // Six zero bytes decode to the single index 0.
    EXPECT_EQ(PeriodicPattern::from_bytes(Bytes(6, 0))->to_list(), std::vector<std::uint32_t>{0});
    // Period exactly 2^24 is the largest accepted.
    EXPECT_EQ(PeriodicPattern::from_bytes(Bytes{0x00, 0xFF, 0x01, 0x7F, 0x01, 0x7F})->period(), 1u << 24);
}

TEST(V1PatternTest, FromListExamples) {
    struct Case {
        std::vector<std::uint32_t> list;
        std::string error;
        Shape shape;
    };
    // {0, 1, 4, 5} is two runs of 2 at stride 4 with period 8. {0, 2, 4, 6} is one run of 4 at
    // stride 2, followed by length-1 dimensions that only carry the period 8.
    const std::vector<Case> cases = {
        {{0, 1, 4, 5}, "", Shape{{{1, 2}, {4, 2}, {8, 1}}}},
        {{0, 2, 4, 6}, "", Shape{{{2, 4}, {8, 1}, {8, 1}}}},
        {{0, 1, 5, 6}, "Constructed pattern is not valid", {}},
        {{0, 1, 3}, "Pattern is not periodic", {}},
        {{1, 2}, "Pattern must start at 0", {}},
        {{0, 2, 1}, "Pattern must be sorted and have no duplicates", {}},
        {{}, "Pattern cannot be empty", {}},
        // Indices of 2^31 and more give spans that wrap to 0: rejected, not undefined.
        {{0, 0x80000000u}, "Constructed pattern is not valid", {}},
    };
    for (const auto& c : cases) {
        const auto pattern = PeriodicPattern::from_list(c.list);
        if (c.error.empty()) {
            ASSERT_TRUE(pattern) << pattern.error().message();
            EXPECT_EQ(pattern->shape, c.shape);
            // A pattern built from a list gives the same list back.
            EXPECT_EQ(pattern->to_list(), c.list);
        } else {
            EXPECT_EQ(error_of(pattern), c.error);
        }
    }
}

TEST(V1PatternTest, ValidOffsetsOfATwoByTwoPattern) {
    const PeriodicPattern pattern(Shape{{{1, 2}, {4, 2}, {8, 1}}});
    // A tile of 0, 1, 4, 5 placed at t covers t, t + 1, t + 4 and t + 5, and only offsets of 0 or
    // 2 mod 8 pass. 0xFFFFFFF8 is 0 mod 8 and 0xFFFFFFFF is 7 mod 8, so the rule holds up to the
    // top of the 32-bit range.
    for (std::uint32_t t = 0; t < 256; ++t) EXPECT_EQ(pattern.offset_is_valid(t), t % 8 == 0 || t % 8 == 2) << t;
    EXPECT_TRUE(pattern.offset_is_valid(0xFFFFFFF8u));
    EXPECT_FALSE(pattern.offset_is_valid(0xFFFFFFFFu));
}

TEST(V1ConfigurationTest, ByteFormAndChecks) {
    const MiningConfiguration config = testing_fixtures::config(1024, 64, 4, 8);
    // common_dim 1024 is written little-endian as 00 04 00 00, followed by rank 64 as 64, 0, and
    // zero bytes 6 and 7.
    const auto bytes = config.to_bytes();
    // common_dim, rank, mma type, then the two patterns and 32 reserved bytes.
    EXPECT_EQ(Bytes(bytes.begin(), bytes.begin() + 8), (Bytes{0x00, 0x04, 0, 0, 64, 0, 0, 0}));
    // The rows pattern 0..3 and the columns pattern 0..7 take six bytes each, and their second
    // bytes, 3 and 7, are one less than the lengths. The reserved bytes run from offset 20 to the
    // end at 52.
    EXPECT_EQ(Bytes(bytes.begin() + 8, bytes.begin() + 20), (Bytes{0, 3, 0, 0, 0, 0, 0, 7, 0, 0, 0, 0}));
    EXPECT_TRUE(std::all_of(bytes.begin() + 20, bytes.end(), [](std::uint8_t b) { return b == 0; }));
    EXPECT_EQ(*MiningConfiguration::from_bytes(bytes), config);

    Bytes reserved(bytes.begin(), bytes.end());
    // Byte 51 is the last reserved byte.
    reserved[51] = 1;
    EXPECT_EQ(error_of(MiningConfiguration::from_bytes(reserved)), "Reserved field must be all zeros");

    // The MMA type is checked before the (here broken) patterns.
    Bytes mma(bytes.begin(), bytes.end());
    // Byte 6 sets MMA type 1, and byte 8, the first byte of the rows pattern, is made
    // non-canonical, yet only the MMA error is reported.
    mma[6] = 1;
    mma[8] = 1;
    EXPECT_EQ(error_of(MiningConfiguration::from_bytes(mma)), "Invalid MMAType: 1");

    Bytes bad_cols(bytes.begin(), bytes.end());
    // Bytes 14 and 15 are the columns pattern's first pair, here a first byte of 1 on a dimension
    // of length 1.
    bad_cols[14] = 1;  // stride 2 on a dimension of length 1
    bad_cols[15] = 0;
    EXPECT_EQ(error_of(MiningConfiguration::from_bytes(bad_cols)), "Using non-canonical representation");

    // The byte form is exactly 52 bytes, so 53 zeros are refused.
    EXPECT_EQ(error_of(MiningConfiguration::from_bytes(Bytes(53, 0))), "Expected 52 bytes, got 53");

    // The reserved field is written as held.
    MiningConfiguration odd = config;
    odd.reserved[3] = 9;
    // Reserved byte 3 lands at 20 + 3 = 23, and to_bytes does not zero it.
    EXPECT_EQ(odd.to_bytes()[23], 9);
}

TEST(V1HeaderTest, HashesAreWrittenBackToFront) {
    IncompleteBlockHeader header;
    std::iota(header.prev_block.begin(), header.prev_block.end(), std::uint8_t{0});
    const auto bytes = header.to_bytes();
    // prev_block 0..31 appears reversed after the first four bytes: byte 4 + i holds 31 - i.
    for (std::size_t i = 0; i < 32; ++i) EXPECT_EQ(bytes[4 + i], 0x1F - i);
}

TEST(V1PublicDataTest, LayoutAndOffsetChecks) {
    const PublicProofParams params = testing_fixtures::statement();
    const auto bytes = params.to_bytes();
    const auto config = params.mining_config.to_bytes();
    // Public data starts with the 52 configuration bytes. hash_a, hash_b and hash_jackpot follow
    // at 52, 84 and 116, 32 bytes each, then m from 148 and t_rows from 156, low byte first.
    EXPECT_TRUE(std::equal(config.begin(), config.end(), bytes.begin()));
    EXPECT_TRUE(std::equal(params.hash_a.begin(), params.hash_a.end(), bytes.begin() + 52));
    EXPECT_TRUE(std::equal(params.hash_b.begin(), params.hash_b.end(), bytes.begin() + 84));
    EXPECT_TRUE(std::equal(params.hash_jackpot.begin(), params.hash_jackpot.end(), bytes.begin() + 116));
    EXPECT_EQ(bytes[148], params.m & 0xFF);
    EXPECT_EQ(bytes[156], params.t_rows & 0xFF);
    // The header is not part of these bytes, so decoding takes it as a separate argument.
    EXPECT_EQ(*PublicProofParams::from_bytes(params.header, bytes), params);

    // Rows pattern 0..3 (period 4): offset 6 is not a tile start; columns 0..7: 12 is not either.
    auto bad_rows = bytes;
    // Only the low byte of t_rows changes: 4 becomes 6.
    bad_rows[156] = 6;
    EXPECT_EQ(error_of(PublicProofParams::from_bytes(params.header, bad_rows)),
              "t_rows must be a valid offset for rows_pattern");
    auto bad_cols = bytes;
    bad_cols[160] = 12;
    EXPECT_EQ(error_of(PublicProofParams::from_bytes(params.header, bad_cols)),
              "t_cols must be a valid offset for cols_pattern");
    // The configuration's error comes first and unchanged.
    auto bad_config = bad_rows;
    // Both the MMA type and t_rows are wrong, but the configuration's message is passed on without
    // any prefix.
    bad_config[6] = 2;
    EXPECT_EQ(error_of(PublicProofParams::from_bytes(params.header, bad_config)), "Invalid MMAType: 2");
}

TEST(V1ProofDataTest, HeaderLengthAndZeta) {
    const PublicProofParams params = testing_fixtures::statement();
    const auto public_data = params.to_bytes();

    // The 22 header bytes hold the six stage numbers and the two 8-byte zeta components.
    EXPECT_EQ(error_of(ZKProof::deserialize(params.header, public_data, Bytes(21, 0))),
              "proof_data too short: need at least 22 bytes for pow_bits/rate_bits/zeta header");
    Bytes data(22);
    // Bytes 1..22 decode as stage numbers 1..6, with the remaining 16 bytes as zeta and no proof
    // bytes.
    std::iota(data.begin(), data.end(), std::uint8_t{1});
    const auto decoded = ZKProof::deserialize(params.header, public_data, data);
    ASSERT_TRUE(decoded);
    EXPECT_EQ(decoded->first, params);
    EXPECT_TRUE(decoded->second.proof.empty());
    EXPECT_EQ(decoded->second.stage_bytes(), (StageBytes{1, 2, 3, 4, 5, 6}));
    EXPECT_EQ(decoded->second.to_bytes(), data);
    // Any byte after the 22-byte header belongs to the proof and round-trips.
    data.push_back(0xAB);
    EXPECT_EQ(ZKProof::deserialize(params.header, public_data, data)->second.to_bytes(), data);

    // Zeta components: p - 1 is canonical, p is not.
    ZKProof proof;
    // Writes v little-endian starting at offset at.
    auto put = [&](std::size_t at, std::uint64_t v) {
        for (std::size_t i = 0; i < 8; ++i) proof.zeta_bytes[at + i] = static_cast<std::uint8_t>(v >> (8 * i));
    };
    put(0, P - 1);
    put(8, 7);
    const auto zeta = proof.zeta();
    ASSERT_TRUE(zeta);
    EXPECT_EQ(zeta->c0.canonical(), P - 1);
    EXPECT_EQ(zeta->c1.canonical(), 7u);
    // A component equal to p is not a canonical field element, and it is reported as an I/O error.
    put(8, P);
    EXPECT_EQ(error_of(proof.zeta()), "IoError");
}

TEST(V1CommitmentTest, QuartetDigits) {
    auto digits = [](const Bytes32& d) {
        std::vector<std::uint64_t> out;
        for (const auto& e : hash256_to_goldilocks_quartet(d)) out.push_back(e.canonical());
        return out;
    };
    auto le = [](unsigned __int128 v) {
        Bytes32 d{};
        for (std::size_t i = 0; i < 16; ++i) d[i] = static_cast<std::uint8_t>(v >> (8 * i));
        return d;
    };
    EXPECT_EQ(digits(Bytes32{}), (std::vector<std::uint64_t>{0, 0, 0, 0}));
    // A value of p gives the digits 0 and 1, so the quartet is the base-p digits of the
    // little-endian 256-bit number, least significant first.
    EXPECT_EQ(digits(le(P)), (std::vector<std::uint64_t>{0, 1, 0, 0}));
    // p^4 as little-endian bytes (p^4 = (2^64 - 2^32 + 1)^4), from Python integers.
    const Bytes32 p4 = {0x01, 0x00, 0x00, 0x00, 0xfc, 0xff, 0xff, 0xff, 0x09, 0x00, 0x00, 0x00, 0xf0, 0xff, 0xff, 0xff,
                        0x12, 0x00, 0x00, 0x00, 0xf0, 0xff, 0xff, 0xff, 0x09, 0x00, 0x00, 0x00, 0xfc, 0xff, 0xff, 0xff};
    // p^4 gives four zero digits, so the number is taken modulo p^4.
    EXPECT_EQ(digits(p4), (std::vector<std::uint64_t>{0, 0, 0, 0}));
    Bytes32 ones;
    ones.fill(0xFF);
    EXPECT_EQ(digits(ones), (std::vector<std::uint64_t>{0xfffffffeull, 0xfffffffd00000006ull, 0xfffffffcfffffff9ull,
                                                       0x400000001ull}));
    Bytes32 counting;
    std::iota(counting.begin(), counting.end(), std::uint8_t{1});
    EXPECT_EQ(digits(counting), (std::vector<std::uint64_t>{0x080706051c1b1a19ull, 0x97999b9cc7c9cbcfull,
                                                           0xccc5beb6a3a5a7a9ull, 0x201f1e1d7c787470ull}));
}

// Unkeyed BLAKE3 of the bytes, computed directly with the BLAKE3 C library rather than through the
// code under test.
Bytes32 blake3_of(const Bytes& data) {
    blake3_hasher h;
    blake3_hasher_init(&h);
    blake3_hasher_update(&h, data.data(), data.size());
    Bytes32 out;
    blake3_hasher_finalize(&h, out.data(), out.size());
    return out;
}

TEST(V1CommitmentTest, StatementHashesFromTheBlake3Library) {
    const PublicProofParams params = testing_fixtures::statement();
    Bytes input;
    const auto header = params.header.to_bytes();
    const auto config = params.mining_config.to_bytes();
    input.insert(input.end(), header.begin(), header.end());
    input.insert(input.end(), config.begin(), config.end());
    const Bytes32 key = blake3_of(input);
    // The job key is BLAKE3 of the header bytes followed by the configuration bytes.
    EXPECT_EQ(params.job_key(), key);

    Bytes d1_input(key.begin(), key.end());
    d1_input.insert(d1_input.end(), params.hash_b.begin(), params.hash_b.end());
    const Bytes32 d1 = blake3_of(d1_input);
    Bytes d2_input(d1.begin(), d1.end());
    d2_input.insert(d2_input.end(), params.hash_a.begin(), params.hash_a.end());
    // commitment_hash chains two digests, d1 over the key and hash_b and d2 over d1 and hash_a,
    // and returns both.
    EXPECT_EQ(params.commitment_hash(key), std::pair(d1, blake3_of(d2_input)));

    const StageBytes stages{18, 18, 22, 1, 3, 7};
    Bytes commitment{'V', '1'};
    const auto public_data = params.to_bytes();
    commitment.insert(commitment.end(), header.begin(), header.end());
    commitment.insert(commitment.end(), public_data.begin(), public_data.end());
    commitment.insert(commitment.end(), stages.begin(), stages.end());
    // "V1", the header, the public data and the six stage bytes make 248 bytes, and their BLAKE3
    // digest is turned into four field elements.
    ASSERT_EQ(commitment.size(), 248u);
    EXPECT_EQ(params.public_data_commitment(stages), hash256_to_goldilocks_quartet(blake3_of(commitment)));

    // Stage numbers given as wider integers enter with their low bytes.
    struct Wide {
        // 18 + 256 = 274, whose low byte is 18, so it commits the same as 18.
        int pow_bits_0 = 18 + 256, pow_bits_1 = 18, pow_bits_2 = 22, rate_bits_0 = 1, rate_bits_1 = 3, rate_bits_2 = 7;
    };
    EXPECT_EQ(params.public_data_commitment(Wide{}), params.public_data_commitment(stages));
}

TEST(V1CommitmentTest, JobKeyAndSeedsEqualTheCurrentVersionsForDenseJobs) {
    const PublicProofParams v1 = testing_fixtures::statement();
    // Filled field by field from the version-1 statement.
    holvex::api::proof::PublicProofParams current;
    current.header = v1.header;
    current.mining_config.common_dim = v1.mining_config.common_dim;
    current.mining_config.rank = v1.mining_config.rank;
    current.mining_config.rows_pattern = v1.mining_config.rows_pattern;
    current.mining_config.cols_pattern = v1.mining_config.cols_pattern;
    current.hash_a = v1.hash_a;
    current.hash_b = v1.hash_b;
    current.hash_jackpot = v1.hash_jackpot;
    current.m = v1.m;
    current.n = v1.n;
    current.t_rows = v1.t_rows;
    current.t_cols = v1.t_cols;

    // The configuration bytes, job key, commitment hashes and public-data bytes all agree between
    // the two versions for this statement.
    EXPECT_EQ(v1.mining_config.to_bytes(), current.mining_config.to_bytes());
    EXPECT_EQ(v1.job_key(), current.job_key());
    EXPECT_EQ(v1.commitment_hash(v1.job_key()), current.commitment_hash(current.job_key()));
    const auto v1_bytes = v1.to_bytes();
    EXPECT_EQ(Bytes(v1_bytes.begin(), v1_bytes.end()), current.to_wire_bytes().value());
}

}  // namespace
}  // namespace holvex::v1::api::proof
