// The byte form of MerkleProof: layout, size pass, round trips, and every
// truncation or malformed length rejected with its message.
#include "lumra_blake3/proof_bytes.hpp"

#include <gtest/gtest.h>

#include "lumra_blake3/merkle_tree.hpp"
#include "lumra_blake3/tests/test_support.hpp"

namespace lumra_blake3::merkle {
namespace {

using testing::random_bytes;
using testing::test_key;

// Writes one proof into a fresh writer and takes its buffer.
std::vector<std::uint8_t> to_bytes(const MerkleProof& p) {
    platform::ByteWriter w;
    write_merkle_proof(w, p);
    return std::move(w).take();
}

// Reads one proof; the optional flag tells whether the reader stopped exactly at the end, so
// trailing bytes can be seen.
platform::Result<MerkleProof> from_bytes(std::span<const std::uint8_t> bytes, bool* consumed_all = nullptr) {
    platform::ByteReader r(bytes);
    auto out = read_merkle_proof(r);
    if (consumed_all) *consumed_all = r.at_end();
    return out;
}

// Hand-built proof: one chunk, two indices, no siblings.
TEST(ProofBytes, OneChunkTwoIndicesNoSiblings) {
    MerkleProof p;
    p.leaf_data.resize(1);
    for (std::size_t i = 0; i < CHUNK_LEN; ++i) p.leaf_data[0][i] = static_cast<std::uint8_t>(i * 3);
    p.leaf_indices = {4, 0x0102030405060708};
    p.total_leaves = 9;
    for (std::size_t i = 0; i < 32; ++i) p.root[i] = static_cast<std::uint8_t>(200 + i);

    const auto bytes = to_bytes(p);
    // 1112 = 8 (chunk count) + 8 (length prefix) + 1024 + 8 (index count) + 2 × 8 + 8
    // (total_leaves) + 32 (root) + 8 (sibling count).
    ASSERT_EQ(bytes.size(), 1112u);
    EXPECT_EQ(merkle_proof_byte_size(p), 1112u);
    // Field by field.
    platform::ByteReader r(bytes);
    EXPECT_EQ(r.u64().value(), 1u);
    EXPECT_EQ(r.u64().value(), 1024u);
    // Chunk byte 5 was written as 5 × 3 = 15.
    EXPECT_EQ(r.raw(1024).value()[5], 15);
    EXPECT_EQ(r.u64().value(), 2u);
    EXPECT_EQ(r.u64().value(), 4u);
    EXPECT_EQ(r.raw(8).value()[0], 0x08);  // little-endian
    EXPECT_EQ(r.u64().value(), 9u);
    // Root byte 31 was written as 200 + 31 = 231.
    EXPECT_EQ(r.raw(32).value()[31], 231);
    EXPECT_EQ(r.u64().value(), 0u);
    EXPECT_TRUE(r.at_end());

    bool all = false;
    EXPECT_EQ(from_bytes(bytes, &all).value(), p);
    EXPECT_TRUE(all);
}

TEST(ProofBytes, RoundTripsTreeProofsWithSizePass) {
    const MerkleTree tree(random_bytes(20 * CHUNK_LEN, 31), test_key(31));
    for (const std::vector<std::size_t>& leaves : {std::vector<std::size_t>{0}, {3, 4, 19}, {7}}) {
        const MerkleProof p = tree.get_multileaf_proof(leaves);
        const auto bytes = to_bytes(p);
        EXPECT_EQ(bytes.size(), merkle_proof_byte_size(p));
        // 64 = four u64 fields (three counts and total_leaves) plus the 32-byte root; each chunk
        // costs 1032, its 8-byte length prefix plus 1024 bytes.
        EXPECT_EQ(bytes.size(), 64 + 1032 * p.leaf_data.size() + 8 * p.leaf_indices.size() + 32 * p.siblings.size());
        EXPECT_EQ(from_bytes(bytes).value(), p);
    }
    // The reader stops at the end of the proof: what follows belongs to the
    // enclosing form.
    const MerkleProof p = tree.get_multileaf_proof(std::vector<std::size_t>{5});
    platform::ByteWriter w;
    write_merkle_proof(w, p);
    // Two proofs back to back and a trailing byte: each read must stop at its own proof's end.
    write_merkle_proof(w, p);
    w.u8(0xAB);
    const auto bytes = std::move(w).take();
    platform::ByteReader r(bytes);
    EXPECT_EQ(read_merkle_proof(r).value(), p);
    EXPECT_EQ(read_merkle_proof(r).value(), p);
    EXPECT_EQ(r.u8().value(), 0xAB);
}

TEST(ProofBytes, NothingBeyondTheShapeIsChecked) {
    MerkleProof p;
    p.leaf_data.resize(2);
    // Two chunks, three indices with a repeat, zero leaves and zero-filled siblings round-trip
    // unchanged: the reader checks layout only.
    p.leaf_indices = {9, 3, 3};
    p.total_leaves = 0;
    p.siblings.resize(3);
    EXPECT_EQ(from_bytes(to_bytes(p)).value(), p);
}

TEST(ProofBytes, WrongChunkLengths) {
    for (std::size_t len : {0u, 1023u, 1025u}) {
        SCOPED_TRACE(len);
        platform::ByteWriter w;
        w.u64(1);
        // A chunk of the wrong length inside an otherwise complete form.
        w.prefixed(std::vector<std::uint8_t>(len, 1));
        w.u64(0);
        w.u64(1);
        w.raw(std::vector<std::uint8_t>(32, 0));
        w.u64(0);
        const auto r = from_bytes(w.bytes());
        ASSERT_FALSE(r.has_value());
        EXPECT_EQ(r.error().message(), "leaf data must be CHUNK_LEN bytes");
    }
}

// Every strict prefix of a valid form ends early.
TEST(ProofBytes, EveryTruncationIsEndOfInput) {
    const MerkleTree tree(random_bytes(6 * CHUNK_LEN, 32), test_key(32));
    const auto bytes = to_bytes(tree.get_multileaf_proof(std::vector<std::size_t>{1, 4}));
    // Every prefix, from empty to one byte short, must fail with end of input and never with
    // another message.
    for (std::size_t n = 0; n < bytes.size(); ++n) {
        const auto r = from_bytes(std::span(bytes).first(n));
        ASSERT_FALSE(r.has_value()) << n;
        ASSERT_EQ(r.error().message(), platform::kEndOfInput) << n;
    }
}

TEST(ProofBytes, HostileCountsFailWithoutAllocating) {
    constexpr std::uint64_t kHuge = std::numeric_limits<std::uint64_t>::max();
    // Each form's count asks for more items than the bytes that follow, and the read must end with
    // end of input.
    const std::function<void(platform::ByteWriter&)> forms[] = {
        [](platform::ByteWriter& w) { w.u64(kHuge); },
        [](platform::ByteWriter& w) {
            w.u64(1);
            w.u64(kHuge);
        },
        [](platform::ByteWriter& w) {
            w.u64(0);
            w.u64(kHuge / 8 + 1);
        },
        [](platform::ByteWriter& w) {
            w.u64(0);
            w.u64(0);
            w.u64(1);
            w.raw(std::vector<std::uint8_t>(32, 0));
            w.u64(kHuge / 32);
        },
    };
    for (const auto& form : forms) {
        platform::ByteWriter w;
        form(w);
        const auto r = from_bytes(w.bytes());
        ASSERT_FALSE(r.has_value());
        EXPECT_EQ(r.error().message(), platform::kEndOfInput);
    }
}

}  // namespace
}  // namespace lumra_blake3::merkle
