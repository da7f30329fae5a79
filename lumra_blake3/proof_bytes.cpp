/*
 * Writes, sizes and reads the byte form of a MerkleProof. Both the writer and the reader walk the
 * fields in the same fixed order, so any change to one must be mirrored in the other and in
 * merkle_proof_byte_size.
 */
#include "lumra_blake3/proof_bytes.hpp"

#include <cstring>

namespace lumra_blake3::merkle {

// There are four 8-byte counts, an 8-byte length prefix per chunk, 8 bytes for total_leaves and 32
// bytes for the root. For 1 chunk, 1 index and 2 siblings this gives 64 + 1032 + 8 + 64 = 1168
// bytes.
std::size_t merkle_proof_byte_size(const MerkleProof& proof) {
    return 8 + proof.leaf_data.size() * (8 + CHUNK_LEN) + 8 + proof.leaf_indices.size() * 8 + 8 + OUT_LEN + 8 +
           proof.siblings.size() * OUT_LEN;
}

void write_merkle_proof(platform::ByteWriter& out, const MerkleProof& proof) {
    out.u64(proof.leaf_data.size());
    for (const auto& chunk : proof.leaf_data) out.prefixed(chunk);
    out.u64(proof.leaf_indices.size());
    for (std::size_t i : proof.leaf_indices) out.u64(i);
    out.u64(proof.total_leaves);
    out.raw(proof.root);
    out.u64(proof.siblings.size());
    for (const auto& s : proof.siblings) out.raw(s);
}

// Contents are not validated: indices may be unsorted or beyond total_leaves, and the root is not
// recomputed.
platform::Result<MerkleProof> read_merkle_proof(platform::ByteReader& in) {
    MerkleProof proof;

    // All byte strings first, then their conversion to chunks: a short input
    // reports the end of input even when an earlier string has a bad length.
    const std::size_t n = TRY(in.count(8));
    // These spans view the reader's input and are copied into fixed chunk arrays below. On a
    // length mismatch the function returns before any proof is produced.
    std::vector<std::span<const std::uint8_t>> strings;
    strings.reserve(n);
    for (std::size_t i = 0; i < n; ++i) strings.push_back(TRY(in.prefixed()));
    proof.leaf_data.resize(n);
    for (std::size_t i = 0; i < n; ++i) {
        if (strings[i].size() != CHUNK_LEN) return platform::fail("leaf data must be CHUNK_LEN bytes");
        std::memcpy(proof.leaf_data[i].data(), strings[i].data(), CHUNK_LEN);
    }

    const std::size_t m = TRY(in.count(8));
    proof.leaf_indices.reserve(m);
    for (std::size_t i = 0; i < m; ++i) proof.leaf_indices.push_back(TRY(in.u64()));

    proof.total_leaves = TRY(in.u64());
    proof.root = TRY(in.array<OUT_LEN>());

    const std::size_t s = TRY(in.count(OUT_LEN));
    proof.siblings.reserve(s);
    for (std::size_t i = 0; i < s; ++i) proof.siblings.push_back(TRY(in.array<OUT_LEN>()));
    return proof;
}

}  // namespace lumra_blake3::merkle
