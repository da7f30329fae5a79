// Version-1 records: configuration and public-data byte forms, the job key,
// the commitment seeds and the public-data commitment.
#include <algorithm>

#include "holvex/api/proof_utils.hpp"
#include "holvex/v1/api/proof.hpp"
#include "lumra_blake3/digest.hpp"
#include "platform/byte_io.hpp"
#include "platform/u256.hpp"

namespace holvex::v1::api::proof {

namespace {

using lumra_blake3::hasher::blake3_digest;

// Copies exactly N bytes, so the input must hold at least N. Both callers pass a writer's bytes
// after writing exactly N.
template <std::size_t N>
void copy_into(std::array<std::uint8_t, N>& out, std::span<const std::uint8_t> in) {
    std::copy_n(in.begin(), N, out.begin());
}

}  // namespace

// ---- MiningConfiguration ----

std::array<std::uint8_t, MiningConfiguration::SERIALIZED_SIZE> MiningConfiguration::to_bytes() const {
    // The write order fixes the layout: 4 + 2 + 2 + 6 + 6 + 32 = 52 bytes, which fills the array
    // exactly.
    platform::ByteWriter w(SERIALIZED_SIZE);
    w.u32(common_dim);
    w.u16(rank);
    w.u16(static_cast<std::uint16_t>(mma_type));
    w.raw(rows_pattern.to_bytes());
    w.raw(cols_pattern.to_bytes());
    // The reserved bytes are written as held, so a configuration with non-zero reserved bytes
    // encodes to bytes that from_bytes refuses.
    w.raw(reserved);
    std::array<std::uint8_t, SERIALIZED_SIZE> out;
    copy_into(out, w.bytes());
    return out;
}

// The exact-length check comes first, so no later read can run short. A rank of 0 is accepted
// here; only the statement rules refuse it.
platform::Result<MiningConfiguration> MiningConfiguration::from_bytes(std::span<const std::uint8_t> bytes) {
    if (bytes.size() != SERIALIZED_SIZE) return platform::failf("Expected {} bytes, got {}", SERIALIZED_SIZE, bytes.size());
    platform::ByteReader r(bytes);
    MiningConfiguration config;
    config.common_dim = TRY(r.u32());
    config.rank = TRY(r.u16());
    const std::uint16_t mma = TRY(r.u16());
    // The value that was read is never stored, so config keeps its default mma_type.
    if (mma != 0) return platform::failf("Invalid MMAType: {}", mma);
    // Each pattern is decoded from its own 6-byte slice, rows before columns.
    config.rows_pattern = TRY(PeriodicPattern::from_bytes(TRY(r.raw(PeriodicPattern::SERIALIZED_SIZE))));
    config.cols_pattern = TRY(PeriodicPattern::from_bytes(TRY(r.raw(PeriodicPattern::SERIALIZED_SIZE))));
    const auto reserved = TRY(r.raw(config.reserved.size()));
    // The bytes are only checked, never copied: config.reserved stays zero-initialised.
    if (std::any_of(reserved.begin(), reserved.end(), [](std::uint8_t b) { return b != 0; })) {
        return platform::fail("Reserved field must be all zeros");
    }
    return config;
}

// ---- PublicProofParams ----

std::array<std::uint8_t, PublicProofParams::SERIALIZED_SIZE> PublicProofParams::to_bytes() const {
    // The layout is the configuration (52), three hashes (96) and four u32 (16), 164 bytes in all.
    // The header is not written.
    platform::ByteWriter w(SERIALIZED_SIZE);
    w.raw(mining_config.to_bytes());
    w.raw(hash_a);
    w.raw(hash_b);
    w.raw(hash_jackpot);
    w.u32(m);
    w.u32(n);
    w.u32(t_rows);
    w.u32(t_cols);
    std::array<std::uint8_t, SERIALIZED_SIZE> out;
    copy_into(out, w.bytes());
    return out;
}

platform::Result<PublicProofParams> PublicProofParams::from_bytes(const IncompleteBlockHeader& header,
                                                                  std::span<const std::uint8_t, SERIALIZED_SIZE> bytes) {
    PublicProofParams params;
    params.header = header;
    // The span has a fixed size of 164, so first(52) is always exactly a configuration's length.
    // Its decoding errors come before any other field is read.
    params.mining_config = TRY(MiningConfiguration::from_bytes(bytes.first(MiningConfiguration::SERIALIZED_SIZE)));
    // The remaining 112 bytes are exactly 3 × 32 + 4 × 4, so every read below has enough input.
    platform::ByteReader r(bytes.subspan(MiningConfiguration::SERIALIZED_SIZE));
    params.hash_a = TRY(r.array<32>());
    params.hash_b = TRY(r.array<32>());
    params.hash_jackpot = TRY(r.array<32>());
    params.m = TRY(r.u32());
    params.n = TRY(r.u32());
    params.t_rows = TRY(r.u32());
    params.t_cols = TRY(r.u32());
    // The offsets are checked only against the patterns; m and n are not consulted.
    if (!params.mining_config.rows_pattern.offset_is_valid(params.t_rows)) {
        return platform::fail("t_rows must be a valid offset for rows_pattern");
    }
    if (!params.mining_config.cols_pattern.offset_is_valid(params.t_cols)) {
        return platform::fail("t_cols must be a valid offset for cols_pattern");
    }
    return params;
}

Bytes32 PublicProofParams::job_key() const {
    // 76 + 52 = 128 bytes are hashed. The hashes, m, n and the offsets do not enter, so the job
    // key depends only on the header and the configuration.
    platform::ByteWriter w(IncompleteBlockHeader::SERIALIZED_SIZE + MiningConfiguration::SERIALIZED_SIZE);
    w.raw(header.to_bytes());
    w.raw(mining_config.to_bytes());
    return blake3_digest(w.bytes());
}

std::pair<Bytes32, Bytes32> PublicProofParams::commitment_hash(const Bytes32& key) const {
    // The key may be any 32 bytes; compile passes the job key.
    return holvex::api::proof_utils::chain_commitment(key, hash_a, hash_b);
}

std::array<trovek::field::GoldilocksField, 4> PublicProofParams::public_data_commitment(const StageBytes& stages) const {
    // Unlike the public data bytes, this input includes the header, so the commitment binds the
    // header too.
    platform::ByteWriter w(2 + IncompleteBlockHeader::SERIALIZED_SIZE + SERIALIZED_SIZE + stages.size());
    w.u8('V');
    w.u8('1');
    w.raw(header.to_bytes());
    w.raw(to_bytes());
    w.raw(stages);
    return hash256_to_goldilocks_quartet(blake3_digest(w.bytes()));
}

std::array<trovek::field::GoldilocksField, 4> hash256_to_goldilocks_quartet(const Bytes32& digest) {
    // A digest whose first byte is 1 and the rest 0 reads as x = 1, giving the digits (1, 0, 0,
    // 0).
    return holvex::api::proof::detail::to_base_p_digits(platform::u256_from_le(digest));
}

// ---- ZKProof ----

platform::Result<std::pair<PublicProofParams, ZKProof>> ZKProof::deserialize(
    const IncompleteBlockHeader& header, std::span<const std::uint8_t, PublicProofParams::SERIALIZED_SIZE> public_data,
    std::span<const std::uint8_t> proof_data) {
    // The statement is decoded first, so its error wins; the proof-data header is parsed only
    // after it succeeds.
    PublicProofParams params = TRY(PublicProofParams::from_bytes(header, public_data));
    ZKProof proof{TRY(holvex::api::proof::ZKProof::from_proof_data(proof_data))};
    return std::pair<PublicProofParams, ZKProof>(std::move(params), std::move(proof));
}

}  // namespace holvex::v1::api::proof
