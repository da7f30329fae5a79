// Plain proof byte form, legacy fallback, text form and certificate versions.
#include "holvex/ffi/plain_proof.hpp"

#include <gtest/gtest.h>

#include "holvex/ffi/base64.hpp"
#include "lumra_blake3/merkle_tree.hpp"

namespace holvex::ffi::plain_proof {
namespace {

using lumra_blake3::merkle::MerkleTree;

// Builds a real multi-leaf Merkle proof over 3 KiB of seed-dependent data, so leaf indices 0 to 2
// exist and each seed gives different proof bytes.
MerkleProof small_proof(std::uint8_t seed, std::vector<std::size_t> leaves) {
    std::vector<std::uint8_t> data(3 * 1024);
    // The product wraps through the cast, giving a byte pattern that repeats every 256 positions
    // and shifts with the seed.
    for (std::size_t i = 0; i < data.size(); ++i) data[i] = static_cast<std::uint8_t>(seed + 7 * i);
    lumra_blake3::hasher::Key key{};
    key[0] = seed;
    return MerkleTree(data, key).get_multileaf_proof(leaves);
}

PlainProof dense_proof() {
    PlainProof p;
    p.m = 3;
    // Each byte of n is distinct, so a byte-order mistake in the layout shows up in the read_u64
    // check below.
    p.n = 0x0102030405060708ull;
    p.k = 1024;
    p.noise_rank = 128;
    p.a = {small_proof(1, {0, 2}), {0, 2}};
    p.bt = {small_proof(2, {1}), {1, 5, 9}};
    return p;
}

PlainProof moe_proof() {
    PlainProof p = dense_proof();
    // Starts from the dense proof and adds only an MoE part, so both forms share every other
    // field.
    p.moe = MoEProofParams{4, 2, 3, {1, 2, 5, 6}, {0, 1}, small_proof(3, {2})};
    return p;
}

std::uint64_t read_u64(const std::vector<std::uint8_t>& b, std::size_t at) {
    std::uint64_t v = 0;
    // Reads little-endian: byte at+7 is shifted in first and ends up most significant. For
    // example, stored bytes 08 07 06 05 04 03 02 01 give 0x0102030405060708.
    for (int i = 7; i >= 0; --i) v = (v << 8) | b[at + i];
    return v;
}

TEST(PlainProofBytes, LayoutAndLength) {
    for (const PlainProof& p : {dense_proof(), moe_proof()}) {
        const auto bytes = p.to_bytes();
        EXPECT_EQ(read_u64(bytes, 0), p.m);
        EXPECT_EQ(read_u64(bytes, 8), p.n);
        EXPECT_EQ(read_u64(bytes, 16), p.k);
        EXPECT_EQ(read_u64(bytes, 24), p.noise_rank);
        // 64 + 1032 N + 8 M + 32 S per Merkle proof, + 8 + 8 per row index.
        auto merkle = [](const MerkleProof& m) {
            return 64 + 1032 * m.leaf_data.size() + 8 * m.leaf_indices.size() + 32 * m.siblings.size();
        };
        // 32 bytes for the four u64 scalars, then each row list as an 8-byte count plus 8 bytes
        // per index: 16 for a's two rows and 24 for bt's three. The final 1 is the MoE tag byte.
        std::size_t expected = 32 + merkle(p.a.proof) + 8 + 16 + merkle(p.bt.proof) + 8 + 24 + 1;
        // The MoE part adds scalars of 8, 8 and 2 bytes, the four offsets as a count plus 4 bytes
        // each, the two inner rows as a count plus 8 bytes each, and then its routing proof.
        if (p.moe) expected += 8 + 8 + 2 + 8 + 16 + 8 + 16 + merkle(p.moe->routing_proof);
        EXPECT_EQ(bytes.size(), expected);
        EXPECT_EQ(p.byte_size(), expected);
        auto back = PlainProof::deserialize_compat(bytes);
        ASSERT_TRUE(back.has_value()) << back.error().full_chain();
        EXPECT_EQ(*back, p);
        // The text form must carry the same bytes, so it reads back equal as well.
        auto text = PlainProof::from_base64(p.to_base64());
        ASSERT_TRUE(text.has_value());
        EXPECT_EQ(*text, p);
    }
    const auto dense = dense_proof().to_bytes();
    EXPECT_EQ(dense.back(), 0);  // the absent MoE part is one zero tag
}

TEST(PlainProofBytes, LegacyLayoutReadsAsDense) {
    auto legacy = dense_proof().to_bytes();
    // Dropping the zero tag gives the legacy layout, which deserialize_compat accepts on its
    // second attempt and reads with no MoE part.
    legacy.pop_back();  // the legacy layout ends right after bt
    auto back = PlainProof::deserialize_compat(legacy);
    ASSERT_TRUE(back.has_value());
    EXPECT_EQ(*back, dense_proof());
    EXPECT_FALSE(back->moe.has_value());
}

TEST(PlainProofBytes, RejectedForms) {
    const std::string message = "not a valid PlainProof (tried current and legacy V1 formats)";
    auto extra = dense_proof().to_bytes();
    extra.push_back(0);
    auto tag2 = dense_proof().to_bytes();
    tag2.back() = 2;
    auto cut = moe_proof().to_bytes();
    cut.resize(cut.size() - 5);
    auto huge_count = dense_proof().to_bytes();
    // A leaf count far beyond the remaining bytes must be refused, not used to size the read.
    for (int i = 0; i < 8; ++i) huge_count[32 + i] = 0xff;  // leaf count of a's Merkle proof
    // 31 zero bytes is one short of the 32-byte scalar header, and the empty input has nothing at
    // all.
    for (const auto& bytes : {extra, tag2, cut, huge_count, std::vector<std::uint8_t>(31, 0), std::vector<std::uint8_t>{}}) {
        auto r = PlainProof::deserialize_compat(bytes);
        ASSERT_FALSE(r.has_value());
        EXPECT_EQ(r.error().message(), message);
        // Every form fails both layouts, and the outer error keeps the legacy attempt's error as
        // its cause.
        ASSERT_NE(r.error().cause(), nullptr);  // the legacy attempt's error
    }
    auto r = PlainProof::deserialize_compat(extra);
    // With one byte too many, the legacy read stops after bt and finds both the tag and the extra
    // byte still unread.
    EXPECT_EQ(r.error().cause()->message(), "Slice had bytes remaining after deserialization");
}

TEST(PlainProofText, Errors) {
    // Messages are prefixed by the stage that failed. "" decodes to no bytes and "AAAA" to three
    // zero bytes, so both fail only at deserialization.
    const std::vector<std::pair<std::string, std::string>> cases{
        {"!AAA", "Base64 decode failed: Invalid byte 33, offset 0."},
        {"AAAAA", "Base64 decode failed: Encoded text cannot have a 6-bit remainder."},
        {"AA", "Base64 decode failed: Invalid padding"},
        {"AB==", "Base64 decode failed: Invalid last symbol 66, offset 1."},
        {"", "Deserialization failed: not a valid PlainProof (tried current and legacy V1 formats)"},
        {"AAAA", "Deserialization failed: not a valid PlainProof (tried current and legacy V1 formats)"},
    };
    for (const auto& [text, message] : cases) {
        auto r = PlainProof::from_base64(text);
        ASSERT_FALSE(r.has_value()) << text;
        EXPECT_EQ(r.error().message(), message);
    }
    // The legacy form in base64 reads back as a dense proof.
    auto legacy = dense_proof().to_bytes();
    legacy.pop_back();
    auto back = PlainProof::from_base64(base64::encode(legacy));
    ASSERT_TRUE(back.has_value());
    EXPECT_EQ(*back, dense_proof());
}

TEST(CertificateVersion, Eligibility) {
    // Only the presence of an MoE part raises the minimum certificate version, from 1 to 2.
    EXPECT_EQ(dense_proof().min_cert_version(), 1u);
    EXPECT_EQ(moe_proof().min_cert_version(), 2u);
    for (std::uint32_t v : {1u, 2u, 3u}) {
        auto r = check_cert_version_eligible(v, dense_proof());
        ASSERT_TRUE(r.has_value());
        EXPECT_EQ(static_cast<std::uint32_t>(*r), v);
    }
    EXPECT_TRUE(check_cert_version_eligible(2, moe_proof()).has_value());
    EXPECT_TRUE(check_cert_version_eligible(3, moe_proof()).has_value());
    EXPECT_EQ(check_cert_version_eligible(1, moe_proof()).error().message(),
              "proof requires certificate version >= 2, but the block requires version 1 (MoE proofs are only valid "
              "at or after the V2 crossover)");
    // Only versions 1 to 3 are known, and the unknown-version check comes before the MoE check.
    for (std::uint32_t v : {0u, 4u, 0xffffffffu}) {
        EXPECT_EQ(check_cert_version_eligible(v, moe_proof()).error().message(),
                  "unknown certificate version: " + std::to_string(v));
        EXPECT_FALSE(certificate_version_try_from(v).has_value());
    }
}

}  // namespace
}  // namespace holvex::ffi::plain_proof
