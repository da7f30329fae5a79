// The version-1 job records and their byte forms (certificate version 1:
// dense jobs, no mixture-of-experts part).
//
// Shared with the current version, because version 1 gives them the same
// fields, byte forms and rules: PeriodicPattern (6-byte form, index list,
// reconstruction from a list, offset test), IncompleteBlockHeader (76-byte
// form) and MMAType. Version 1's own:
//
//   MiningConfiguration (52 bytes; integers little-endian)
//     0 common_dim u32 | 4 rank u16 | 6 mma_type u16 (0) | 8 rows_pattern (6)
//     | 14 cols_pattern (6) | 20 reserved (32 bytes, zero when read)
//   PublicProofParams: the statement; its public data is exactly 164 bytes
//     0 mining_config (52) | 52 hash_a | 84 hash_b | 116 hash_jackpot
//     | 148 m u32 | 152 n u32 | 156 t_rows u32 | 160 t_cols u32
//     The header is bound to the statement but never part of these bytes.
//   ZKProof: the proof bytes beside the statement; its proof_data is
//     0..6 pow_bits_0..2, rate_bits_0..2 | 6 zeta c0 u64 | 14 zeta c1 u64
//     | 22.. proof
//   PrivateProofParams: the prover's strips and external BLAKE3 inputs.
//
// Version-1 decoders check lengths, the MMA type, reserved bytes and offsets
// but do not re-encode their result for a round-trip comparison. All
// operations are pure and single-threaded.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <utility>
#include <vector>

#include "holvex/api/block_header.hpp"
#include "holvex/api/mining_configuration.hpp"
#include "holvex/api/periodic_pattern.hpp"
#include "holvex/api/public_params.hpp"
#include "holvex/api/zk_proof.hpp"
#include "holvex/v1/api/compiled_params.hpp"
#include "holvex/v1/circuit/chip/blake3/program.hpp"
#include "platform/error.hpp"
#include "trovek/field/goldilocks_field.hpp"
#include "trovek/field/quadratic_extension.hpp"

namespace holvex::v1::api::proof {

using holvex::api::proof::IncompleteBlockHeader;
using holvex::api::proof::MMAType;
using holvex::api::proof::PeriodicPattern;
// The six stage numbers in the order they are hashed and sent: pow_bits_0,
// pow_bits_1, pow_bits_2, rate_bits_0, rate_bits_1, rate_bits_2.
using holvex::api::proof::HasStageParams;
using holvex::api::proof::StageBytes;

using proof_utils::Bytes32;
using circuit::chip::blake3::program::AuxiliaryCvLocation;
using circuit::chip::blake3::program::AuxiliaryMsgLocation;

struct MiningConfiguration {
    static constexpr std::size_t SERIALIZED_SIZE = 52;

    std::uint32_t common_dim = 0;  // k
    std::uint16_t rank = 0;        // noise rank and fold width
    MMAType mma_type = MMAType::Int7xInt7ToInt32;
    PeriodicPattern rows_pattern;  // rows of A in one hash tile
    PeriodicPattern cols_pattern;  // columns of B (rows of B^T) in one hash tile
    Bytes32 reserved{};            // zero in every valid configuration

    std::uint32_t hash_tile_h() const { return rows_pattern.size(); }
    std::uint32_t hash_tile_w() const { return cols_pattern.size(); }
    // k - k mod rank; 0 for a rank of 0 (no whole slice).
    std::uint32_t rounded_common_dim() const { return rank == 0 ? 0 : common_dim - common_dim % rank; }

    // The 52 bytes; the reserved field is written as held.
    std::array<std::uint8_t, SERIALIZED_SIZE> to_bytes() const;
    // Errors in check order: "Expected {} bytes, got {}", "Invalid MMAType: {}",
    // the pattern decoder's (rows first), "Reserved field must be all zeros".
    static platform::Result<MiningConfiguration> from_bytes(std::span<const std::uint8_t> bytes);

    friend bool operator==(const MiningConfiguration&, const MiningConfiguration&) = default;
};

// The prover's private data for one statement: one strip per hot row (the
// row's first rounded_common_dim bytes, int8 entries as bytes; A strips in
// the order of the A row indices, B^T strips likewise) and one entry per
// external location of the statement's BLAKE3 program, in location order.
struct PrivateProofParams {
    std::vector<std::vector<std::uint8_t>> s_a;
    std::vector<std::vector<std::uint8_t>> s_b;
    std::vector<circuit::chip::blake3::program::Block> external_msgs;
    std::vector<circuit::chip::blake3::program::ChainingValue> external_cvs;

    // A view for program evaluation; valid while this record lives.
    circuit::chip::blake3::program::ProgramWitness witness() const { return {s_a, s_b, external_msgs, external_cvs}; }

    friend bool operator==(const PrivateProofParams&, const PrivateProofParams&) = default;
};

struct PublicProofParams {
    static constexpr std::size_t SERIALIZED_SIZE = 164;

    Bytes32 hash_a{};        // keyed Merkle root of the padded bytes of A
    Bytes32 hash_b{};        // the same for B^T
    Bytes32 hash_jackpot{};  // jackpot hash, read little-endian against the target
    IncompleteBlockHeader header;  // bound to the statement, not in the public data
    std::uint32_t m = 0;       // rows of A
    std::uint32_t n = 0;       // columns of B
    std::uint32_t t_rows = 0;  // offset of the hot tile's rows
    std::uint32_t t_cols = 0;  // offset of the hot tile's columns
    MiningConfiguration mining_config;

    // The 164 public-data bytes.
    std::array<std::uint8_t, SERIALIZED_SIZE> to_bytes() const;
    // Errors in check order: the configuration decoder's, "t_rows must be a
    // valid offset for rows_pattern", "t_cols must be a valid offset for
    // cols_pattern". Nothing relates t_rows to m here (the sanity checks do).
    static platform::Result<PublicProofParams> from_bytes(const IncompleteBlockHeader& header,
                                                          std::span<const std::uint8_t, SERIALIZED_SIZE> bytes);

    // BLAKE3 of the 76 header bytes followed by the 52 configuration bytes.
    Bytes32 job_key() const;
    // (d1, d2): d1 = BLAKE3(key || hash_b), d2 = BLAKE3(d1 || hash_a). With
    // the job key as key these are the job's two noise seeds; d2 also keys
    // the jackpot hash.
    std::pair<Bytes32, Bytes32> commitment_hash(const Bytes32& key) const;
    // BLAKE3 of "V1" || header bytes || public data || the six stage bytes
    // (248 bytes), as four field elements (hash256_to_goldilocks_quartet).
    std::array<trovek::field::GoldilocksField, 4> public_data_commitment(const StageBytes& stages) const;

    template <HasStageParams P>
    std::array<trovek::field::GoldilocksField, 4> public_data_commitment(const P& params) const {
        return public_data_commitment(StageBytes{
            static_cast<std::uint8_t>(params.pow_bits_0), static_cast<std::uint8_t>(params.pow_bits_1),
            static_cast<std::uint8_t>(params.pow_bits_2), static_cast<std::uint8_t>(params.rate_bits_0),
            static_cast<std::uint8_t>(params.rate_bits_1), static_cast<std::uint8_t>(params.rate_bits_2)});
    }

    // ---- compiled statement and private data (proof_compile.cpp) ----

    // The statement's BLAKE3 program (with its two location lists), hot rows,
    // job key and noise seeds. Preconditions of the program compiler apply
    // (rank >= 1, hot rows inside the matrices, k and rounded k multiples of
    // 64): a statement that passed public_params_sanity_check meets them;
    // anything else may stop with an internal failure.
    proof_utils::CompiledStatement compile() const;

    // Binds private data to this statement: the external list lengths must
    // match the program's locations ("external_msgs length mismatch
    // expected={}, found={}", then the same for external_cvs), the program's
    // evaluation must succeed and reproduce hash_a, then hash_b ("hash_a
    // mismatch", "hash_b mismatch" inside "ensure_eq failed: ...").
    platform::Status sanity_check_private_params(const PrivateProofParams& private_params) const;

    // Completes private data that carries only strips: one zero block per
    // message location and one zero value per chaining-value location; the
    // statement's hash_a and hash_b become the program's outputs, so that the
    // statement matches the dummy data. On error the statement is unchanged.
    platform::Result<PrivateProofParams> fill_dummy_merkle_proof(PrivateProofParams private_params);

    friend bool operator==(const PublicProofParams&, const PublicProofParams&) = default;
};

// The version-1 proof data has the current version's layout (the 22-byte
// header of stage bytes and zeta, then the compact proof); only the statement
// it is decoded with differs.
struct ZKProof : holvex::api::proof::ZKProof {
    // The statement from the header and the public data (its error first),
    // then the proof_data header: "proof_data too short: need at least {}
    // bytes for pow_bits/rate_bits/zeta header".
    static platform::Result<std::pair<PublicProofParams, ZKProof>> deserialize(
        const IncompleteBlockHeader& header, std::span<const std::uint8_t, PublicProofParams::SERIALIZED_SIZE> public_data,
        std::span<const std::uint8_t> proof_data);
};

// The 32 bytes as a little-endian 256-bit x, reduced once below p^4, split
// into four base-p digits (least significant first); each is canonical.
std::array<trovek::field::GoldilocksField, 4> hash256_to_goldilocks_quartet(const Bytes32& digest);

}  // namespace holvex::v1::api::proof
