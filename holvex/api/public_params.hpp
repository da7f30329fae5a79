// PublicProofParams: the public statement of a zero-knowledge proof (which
// job, which committed matrices, which hash tile, which jackpot hash) and
// its wire form, the `public_data` bytes of a proof (integers little-endian):
//
//   0..52 mining_config | 52..84 hash_a | 84..116 hash_b | 116..148 hash_jackpot
//   148 m u32 | 152 n u32 | 156 t_rows u32 | 160 t_cols u32          (164 bytes)
//
// and, exactly when the configuration selects a mixture-of-experts job (e > 0),
// the tail
//
//   164 expert_idx u16 | 166 routing_offsets, e x u32 | hash_routing (32)
//   | c u8 | outer_indices, c x u32                       (199 + 4e + 4c bytes)
//
// The header and the salted flag are not on the wire: the decoder takes them
// from the caller. The decoder checks only the form (lengths, counts, offset
// validity, t_rows < m, t_cols < n) and that the bytes re-encode identically;
// the statement's bounds are the sanity checks (sanity_checks.hpp).
#pragma once

#include <array>
#include <concepts>
#include <cstdint>
#include <optional>
#include <span>
#include <utility>
#include <vector>

#include "holvex/api/block_header.hpp"
#include "holvex/api/compiled_params.hpp"
#include "holvex/api/mining_configuration.hpp"
#include "holvex/api/private_params.hpp"
#include "platform/error.hpp"
#include "platform/u256.hpp"
#include "trovek/field/goldilocks_field.hpp"

namespace holvex::api::proof {

using Bytes32 = std::array<std::uint8_t, 32>;

struct MoEParams {
    std::uint16_t expert_idx = 0;                // the expert whose block of B^T columns the tile uses
    std::vector<std::uint32_t> routing_offsets;  // cumulative end offset of each expert's routed rows
    Bytes32 hash_routing{};                      // root of the routing Merkle tree
    std::vector<std::uint32_t> outer_indices;    // rows of A that the tile takes

    friend bool operator==(const MoEParams&, const MoEParams&) = default;
};

// The six stage parameters of a proof in the order they are hashed and sent:
// pow_bits_0, pow_bits_1, pow_bits_2, rate_bits_0, rate_bits_1, rate_bits_2.
using StageBytes = std::array<std::uint8_t, 6>;

// Anything carrying the six stage fields (the prover's circuit parameters).
template <class P>
concept HasStageParams = requires(const P& p) {
    p.pow_bits_0; p.pow_bits_1; p.pow_bits_2;
    p.rate_bits_0; p.rate_bits_1; p.rate_bits_2;
};

struct PublicProofParams {
    static constexpr std::size_t MAX_NUM_EXPERTS = 1024;
    static constexpr std::size_t MAX_OUTER_INDICES = 128;
    static constexpr std::size_t CORE_WIRE_SIZE = 164;     // a standard job
    static constexpr std::size_t MIN_MOE_WIRE_SIZE = 199;  // tail with no offsets and no outer indices
    static constexpr std::size_t MAX_WIRE_SIZE = 4807;     // 199 + 4 * 1024 + 4 * 128

    IncompleteBlockHeader header;  // not on the wire
    bool salted = false;           // salted commitment seeds (certificate version 3); not on the wire
    MiningConfiguration mining_config;
    Bytes32 hash_a{};        // keyed chunk-tree root of the padded bytes of A
    Bytes32 hash_b{};        // the same for B^T
    Bytes32 hash_jackpot{};  // jackpot hash of the proved tile, read little-endian
    std::uint32_t m = 0;     // rows of A
    std::uint32_t n = 0;     // columns of B
    std::uint32_t t_rows = 0;  // translation offset of the tile's rows
    std::uint32_t t_cols = 0;  // translation offset of the tile's columns
    std::optional<MoEParams> moe;  // present exactly when mining_config.moe is

    // ---- wire form ----

    // The public data bytes; fails when the MoE parts disagree or exceed their bounds.
    platform::Result<std::vector<std::uint8_t>> to_wire_bytes() const;
    static platform::Result<PublicProofParams> from_wire_bytes(const IncompleteBlockHeader& header, bool salted,
                                                               std::span<const std::uint8_t> bytes);
    // 164, or 199..=4807.
    static bool is_valid_wire_size(std::size_t length);

    // ---- commitments ----

    // The public input of the mining STARK: BLAKE3 of "V2" || header bytes ||
    // public data || the six stage bytes, read as a little-endian 256-bit
    // number, reduced once below p^4 and split into four base-p digits (least
    // significant first). Fails only when the public data cannot be encoded.
    platform::Result<std::array<trovek::field::GoldilocksField, 4>> public_data_commitment(const StageBytes& stages) const;

    template <HasStageParams P>
    platform::Result<std::array<trovek::field::GoldilocksField, 4>> public_data_commitment(const P& params) const {
        return public_data_commitment(StageBytes{
            static_cast<std::uint8_t>(params.pow_bits_0), static_cast<std::uint8_t>(params.pow_bits_1),
            static_cast<std::uint8_t>(params.pow_bits_2), static_cast<std::uint8_t>(params.rate_bits_0),
            static_cast<std::uint8_t>(params.rate_bits_1), static_cast<std::uint8_t>(params.rate_bits_2)});
    }

    // BLAKE3 of the 76 header bytes followed by the 52 configuration bytes.
    Bytes32 job_key() const;

    // (hash1, hash2): hash1 = BLAKE3(job key || B side) seeds the noise of B;
    // hash2 = BLAKE3(hash1 || A side) seeds the noise of A and keys the
    // jackpot hash. Salted statements first re-hash each matrix hash with its
    // dimension under a fixed domain key; MoE statements bind the routing
    // hash and offsets into the A side. Cannot fail.
    std::pair<Bytes32, Bytes32> commitment_hash(const Bytes32& job_key) const;

    // ---- compiled statement ----
    // Defined in holvex_circuit (holvex/circuit/compile_statement.cpp), beside
    // the BLAKE3 program compiler: callers link holvex_circuit.

    // Global rows of B^T in the tile: the columns pattern listed plus t_cols,
    // plus expert_idx * n for a mixture-of-experts statement (32-bit
    // arithmetic; statements that passed parsing or the sanity checks stay in
    // range). Cannot fail.
    std::vector<std::uint32_t> b_cols_indices() const;

    // The statement's BLAKE3 program, job key, tile rows and commitment seeds.
    // No error outcome; internal failures (platform::Panic) for a rank of 0, a
    // MoE tail without a MoE configuration, an expert index beyond the
    // routing offsets or a program that cannot be built (callers check the
    // statement first).
    proof_utils::CompiledPublicParams compile() const;

    // Checks that a private witness reproduces the statement's hash_a and
    // hash_b (and, for a MoE statement, hash_routing): external counts first,
    // then the program's native evaluation. The statement is not changed.
    platform::Status sanity_check_private_params(const PrivateProofParams& private_params) const;

    // Completes a dummy witness: zero external message blocks and chaining
    // values in the program's counts; hash_a and hash_b of this statement
    // become the evaluated commitments. On error the statement is unchanged.
    platform::Result<PrivateProofParams> fill_dummy_merkle_proof(PrivateProofParams private_params);

    friend bool operator==(const PublicProofParams&, const PublicProofParams&) = default;
};

namespace detail {
// x reduced once below p^4 (x - p^4 when x >= p^4) as four base-p digits,
// least significant first. Every 256-bit x is below 2 p^4.
std::array<trovek::field::GoldilocksField, 4> to_base_p_digits(const platform::U256& x);
}  // namespace detail

}  // namespace holvex::api::proof
