// Plain proof byte and text forms, certificate versions.
#include "holvex/ffi/plain_proof.hpp"

#include "holvex/ffi/base64.hpp"
#include "lumra_blake3/proof_bytes.hpp"
#include "platform/byte_io.hpp"

namespace holvex::ffi::plain_proof {
namespace {

using lumra_blake3::merkle::merkle_proof_byte_size;
using lumra_blake3::merkle::read_merkle_proof;
using lumra_blake3::merkle::write_merkle_proof;
using platform::ByteReader;
using platform::ByteWriter;
using platform::Result;

// Byte count of one matrix opening exactly as write_matrix emits it: the Merkle proof's own size,
// an 8-byte row count, then 8 bytes per row index. For example, three rows add 8 + 24 = 32 bytes
// to the proof size.
std::size_t matrix_size(const MatrixMerkleProof& p) {
    return merkle_proof_byte_size(p.proof) + 8 + 8 * p.row_indices.size();
}

// The field order must mirror read_matrix: the proof first, then the row count, then each index as
// a u64.
void write_matrix(ByteWriter& out, const MatrixMerkleProof& p) {
    write_merkle_proof(out, p.proof);
    out.u64(p.row_indices.size());
    for (std::size_t r : p.row_indices) out.u64(r);
}

// Reads an 8-byte count and then that many u64 values in order. Any short read fails through TRY,
// and the partly filled list is dropped.
Result<std::vector<std::size_t>> read_u64_list(ByteReader& in) {
    const std::size_t count = TRY(in.count(8));
    std::vector<std::size_t> out(count);
    for (auto& v : out) v = TRY(in.u64());
    return out;
}

Result<MatrixMerkleProof> read_matrix(ByteReader& in) {
    MatrixMerkleProof p;
    p.proof = TRY(read_merkle_proof(in));
    p.row_indices = TRY(read_u64_list(in));
    return p;
}

// Reads the MoE fields in exactly the order to_bytes writes them. The offsets list has 4-byte
// elements and the inner rows list has 8-byte ones.
Result<MoEProofParams> read_moe(ByteReader& in) {
    MoEProofParams moe;
    moe.e = TRY(in.u64());
    moe.top_k = TRY(in.u64());
    moe.expert_idx = TRY(in.u16());
    const std::size_t offsets = TRY(in.count(4));
    moe.routing_end_offsets.resize(offsets);
    for (auto& v : moe.routing_end_offsets) v = TRY(in.u32());
    moe.inner_a_rows = TRY(read_u64_list(in));
    moe.routing_proof = TRY(read_merkle_proof(in));
    return moe;
}

// The current layout only; trailing bytes are an error.
Result<PlainProof> read_strict(std::span<const std::uint8_t> bytes) {
    ByteReader in(bytes);
    PlainProof p;
    p.m = TRY(in.u64());
    p.n = TRY(in.u64());
    p.k = TRY(in.u64());
    p.noise_rank = TRY(in.u64());
    p.a = TRY(read_matrix(in));
    p.bt = TRY(read_matrix(in));
    // When the input ends before this byte, the read fails. That failure is how tagless legacy
    // bytes reach the second attempt in deserialize_compat.
    const std::uint8_t tag = TRY(in.u8());
    if (tag == 1) {
        p.moe = TRY(read_moe(in));
    } else if (tag != 0) {
        return platform::failf("invalid value for an optional tag: {}", tag);
    }
    // Rejecting leftover bytes keeps the layouts apart: input that is valid except for extra data
    // fails here and is not silently truncated.
    if (!in.at_end()) return platform::fail("Slice had bytes remaining after deserialization");
    return p;
}

}  // namespace

std::size_t PlainProof::byte_size() const {
    // The base size is 32 bytes for the four u64 dimensions, plus each matrix opening, plus 1 tag
    // byte.
    std::size_t size = 32 + matrix_size(a) + matrix_size(bt) + 1;
    if (moe) {
        // A MoE part adds e and top_k (8 each), expert_idx (2), the offsets count (8) plus 4 per
        // offset, the inner row count (8) plus 8 per row, and then the routing proof. For example,
        // 4 offsets and 2 inner rows give 34 + 16 + 16 = 66 bytes plus the routing proof.
        size += 8 + 8 + 2 + 8 + 4 * moe->routing_end_offsets.size() + 8 + 8 * moe->inner_a_rows.size() +
                merkle_proof_byte_size(moe->routing_proof);
    }
    return size;
}

std::vector<std::uint8_t> PlainProof::to_bytes() const {
    // This reservation must stay in step with byte_size: each field written below has a matching
    // term there.
    ByteWriter out(byte_size());
    out.u64(m);
    out.u64(n);
    out.u64(k);
    out.u64(noise_rank);
    write_matrix(out, a);
    write_matrix(out, bt);
    out.u8(moe ? 1 : 0);
    if (moe) {
        out.u64(moe->e);
        out.u64(moe->top_k);
        out.u16(moe->expert_idx);
        out.u64(moe->routing_end_offsets.size());
        for (std::uint32_t v : moe->routing_end_offsets) out.u32(v);
        out.u64(moe->inner_a_rows.size());
        for (std::size_t v : moe->inner_a_rows) out.u64(v);
        write_merkle_proof(out, moe->routing_proof);
    }
    return std::move(out).take();
}

Result<PlainProof> PlainProof::deserialize_compat(std::span<const std::uint8_t> bytes) {
    // The current layout is tried first, so bytes that parse under both layouts are read as
    // current.
    if (auto current = read_strict(bytes)) return current;
    // The legacy layout has no MoE tag: read it as a proof whose tag is 0.
    std::vector<std::uint8_t> legacy(bytes.begin(), bytes.end());
    // Appending a zero tag turns legacy bytes into a current-layout dense proof, so the same
    // read_strict handles both layouts.
    legacy.push_back(0);
    auto old = read_strict(legacy);
    if (old) return old;
    // Only the legacy attempt's error is kept, wrapped in the generic message; the error from the
    // current-layout attempt is discarded.
    return std::unexpected(old.error().with_context("not a valid PlainProof (tried current and legacy V1 formats)"));
}

std::string PlainProof::to_base64() const { return base64::encode(to_bytes()); }

Result<PlainProof> PlainProof::from_base64(std::string_view text) {
    auto bytes = base64::decode(text);
    if (!bytes) return platform::failf("Base64 decode failed: {}", bytes.error().message());
    auto proof = deserialize_compat(*bytes);
    // Only the outermost message is kept, so the cause chain from deserialize_compat is flattened
    // into this one string.
    if (!proof) return platform::failf("Deserialization failed: {}", proof.error().message());
    return proof;
}

Result<CertificateVersion> certificate_version_try_from(std::uint32_t value) {
    switch (value) {
        case 1: return CertificateVersion::ZkDense;
        case 2: return CertificateVersion::ZkMoe;
        case 3: return CertificateVersion::ZkV3;
        default: return platform::failf("unknown certificate version: {}", value);
    }
}

Result<CertificateVersion> check_cert_version_eligible(std::uint32_t cert_version, const PlainProof& proof) {
    // Unknown versions fail here, before the proof's minimum is considered.
    const CertificateVersion version = TRY(certificate_version_try_from(cert_version));
    const std::uint32_t min = proof.min_cert_version();
    // Compares the raw number. For example, a MoE proof (minimum 2) fails under version 1, while a
    // dense proof passes under any known version.
    if (cert_version < min) {
        return platform::failf(
            "proof requires certificate version >= {}, but the block requires version {} (MoE proofs are only "
            "valid at or after the V2 crossover)",
            min, cert_version);
    }
    return version;
}

}  // namespace holvex::ffi::plain_proof
