/*
 * Checks how a ZKProof is laid out as bytes and read back. to_bytes writes the three pow_bits and
 * three rate_bits values as one byte each, then the 16 zeta bytes, then the proof bytes.
 * deserialize takes the statement's public data block together with that proof data and returns
 * both, refusing a short block on either side with a message. zeta() decodes the 16 bytes as two
 * 8-byte little-endian words and rejects any word not below the Goldilocks order.
 */
#include "holvex/api/zk_proof.hpp"

#include <gtest/gtest.h>

#include <vector>

#include "holvex/api/tests/fixtures.hpp"

namespace holvex::api::proof {
namespace {

using Bytes = std::vector<std::uint8_t>;
using testing_fixtures::dense_params;
using testing_fixtures::moe_params;

// Each field gets a distinct value, so a field written in the wrong place shows up as a mismatched
// byte.
ZKProof sample_proof() {
    ZKProof z;
    z.pow_bits_0 = 18;
    z.pow_bits_1 = 18;
    z.pow_bits_2 = 22;
    z.rate_bits_0 = 2;
    z.rate_bits_1 = 3;
    z.rate_bits_2 = 7;
    for (std::size_t i = 0; i < 16; ++i) z.zeta_bytes[i] = static_cast<std::uint8_t>(0x10 + i);
    z.proof = {0xde, 0xad, 0xbe, 0xef, 0x01};
    return z;
}

TEST(ZKProof, ProofDataLayout) {
    // Six one-byte parameters, 16 zeta bytes and the 5 proof bytes make 27 bytes, with no length
    // prefix before the proof tail.
    const Bytes expected = {18,   18,   22,   2,    3,    7,    0x10, 0x11, 0x12, 0x13, 0x14, 0x15, 0x16, 0x17,
                            0x18, 0x19, 0x1a, 0x1b, 0x1c, 0x1d, 0x1e, 0x1f, 0xde, 0xad, 0xbe, 0xef, 0x01};
    EXPECT_EQ(sample_proof().to_bytes(), expected);
}

TEST(ZKProof, DeserializeRoundTrips) {
    // Each statement is decoded from its own wire bytes. The pair must give back the original
    // statement and proof, and re-encoding the proof must reproduce proof_data byte for byte.
    for (const PublicProofParams& p : {dense_params(), moe_params()}) {
        const Bytes public_data = *p.to_wire_bytes();
        const Bytes proof_data = sample_proof().to_bytes();
        const auto decoded = ZKProof::deserialize(p.header, p.salted, public_data, proof_data);
        ASSERT_TRUE(decoded.has_value()) << decoded.error().message();
        EXPECT_EQ(decoded->first, p);
        EXPECT_EQ(decoded->second, sample_proof());
        EXPECT_EQ(decoded->second.to_bytes(), proof_data);
    }
}

TEST(ZKProof, HeaderOnlyAndShortProofData) {
    const PublicProofParams p = dense_params();
    const Bytes public_data = *p.to_wire_bytes();
    // 22 bytes is exactly the fixed header (6 + 16), so the proof tail decodes as empty and
    // re-encoding gives the same 22 bytes.
    const Bytes header_only(22, 7);
    const auto decoded = ZKProof::deserialize(p.header, false, public_data, header_only);
    ASSERT_TRUE(decoded.has_value());
    EXPECT_TRUE(decoded->second.proof.empty());
    EXPECT_EQ(decoded->second.to_bytes(), header_only);

    // One byte short of the header.
    const auto short_data = ZKProof::deserialize(p.header, false, public_data, Bytes(21, 0));
    ASSERT_FALSE(short_data.has_value());
    EXPECT_EQ(short_data.error().message(),
              "proof_data too short: need at least 22 bytes for pow_bits/rate_bits/zeta header");
    // A bad public data block reports its own error first.
    const auto both_bad = ZKProof::deserialize(p.header, false, Bytes(163, 0), Bytes(21, 0));
    ASSERT_FALSE(both_bad.has_value());
    EXPECT_EQ(both_bad.error().message(), "public_data too short: need at least 164 bytes");
}

TEST(ZKProof, Zeta) {
    using Word = std::array<std::uint8_t, 8>;
    // For Goldilocks, p = 2^64 - 2^32 + 1. In little-endian bytes, p - 1 is four zero bytes
    // followed by four 0xff bytes, and p is the same with a first byte of 1.
    constexpr std::uint64_t p = trovek::field::GoldilocksField::ORDER;
    struct Case {
        Word c0, c1;
        bool ok;
        std::uint64_t v0, v1;
    };
    const Word above_p = {0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff};
    const Word exactly_p = {0x01, 0x00, 0x00, 0x00, 0xff, 0xff, 0xff, 0xff};
    const Word p_minus_1 = {0x00, 0x00, 0x00, 0x00, 0xff, 0xff, 0xff, 0xff};
    const Word five = {5, 0, 0, 0, 0, 0, 0, 0};
    const Word zero = {};
    // A word equal to p or above it is refused in either half, with the message "IoError". Both p
    // - 1 and 0 decode.
    const Case cases[] = {
        {above_p, five, false, 0, 0},     {exactly_p, five, false, 0, 0}, {five, exactly_p, false, 0, 0},
        {p_minus_1, five, true, p - 1, 5}, {five, zero, true, 5, 0},  // c1 = 0 decodes here
    };
    for (const auto& c : cases) {
        // A fresh ZKProof per case, with only the zeta bytes set: bytes 0-7 carry c0 and bytes
        // 8-15 carry c1.
        ZKProof z;
        std::copy(c.c0.begin(), c.c0.end(), z.zeta_bytes.begin());
        std::copy(c.c1.begin(), c.c1.end(), z.zeta_bytes.begin() + 8);
        const auto value = z.zeta();
        ASSERT_EQ(value.has_value(), c.ok);
        if (!c.ok) {
            EXPECT_EQ(value.error().message(), "IoError");
            continue;
        }
        EXPECT_EQ(value->c0.value, c.v0);
        EXPECT_EQ(value->c1.value, c.v1);
    }
}

}  // namespace
}  // namespace holvex::api::proof
