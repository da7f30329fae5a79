// Job key, seed chaining, jackpot hash and the routing activation hash.
#include "holvex/api/proof_utils.hpp"

#include <cstring>
#include <vector>

#include "lumra_blake3/padding.hpp"

namespace holvex::api::proof_utils {

namespace {

// Plain (unkeyed) BLAKE3 of the 64 bytes first || second; the seed chaining and both outer steps
// of the activation hash go through it, so argument order matters everywhere it is called.
Digest digest_of_pair(const Digest& first, const Digest& second) {
    std::array<std::uint8_t, 64> input;
    std::memcpy(input.data(), first.data(), 32);
    std::memcpy(input.data() + 32, second.data(), 32);
    return lumra_blake3::hasher::blake3_digest(input);
}

}  // namespace

// The buffer length is the sum of the two serialized sizes; the header bytes fill its start and
// the configuration bytes follow directly, with no separator or length prefix.
Digest compute_job_key(const proof::IncompleteBlockHeader& header, const proof::MiningConfiguration& config) {
    std::array<std::uint8_t, proof::IncompleteBlockHeader::SERIALIZED_SIZE + proof::MiningConfiguration::SERIALIZED_SIZE>
        input;
    const auto header_bytes = header.to_bytes();
    const auto config_bytes = config.to_bytes();
    std::memcpy(input.data(), header_bytes.data(), header_bytes.size());
    std::memcpy(input.data() + header_bytes.size(), config_bytes.data(), config_bytes.size());
    return lumra_blake3::hasher::blake3_digest(input);
}

std::pair<Digest, Digest> chain_commitment(const Digest& job_key, const Digest& a_side, const Digest& b_side) {
    // The B side is absorbed first and the A side second; swapping them changes both returned
    // seeds, and hash1 is returned as well as hash2.
    const Digest hash1 = digest_of_pair(job_key, b_side);
    const Digest hash2 = digest_of_pair(hash1, a_side);
    return {hash1, hash2};
}

Digest compute_jackpot_hash(const std::array<std::uint32_t, 16>& transcript, const Key& key) {
    std::array<std::uint8_t, 64> message;
    for (std::size_t i = 0; i < transcript.size(); ++i) {
        // Byte 4*i+b is byte b of word i, so a word 0x04030201 is written as 01 02 03 04.
        for (std::size_t b = 0; b < 4; ++b) message[4 * i + b] = static_cast<std::uint8_t>(transcript[i] >> (8 * b));
    }
    return lumra_blake3::hasher::blake3_digest(message, key);
}

Digest compute_hash_activations(const Digest& x, const Digest& y, std::span<const std::uint32_t> offsets,
                                const Key& key) {
    // The offsets as u32 little-endian, zero-padded to whole chunks.
    std::vector<std::uint8_t> bytes(4 * offsets.size());
    for (std::size_t i = 0; i < offsets.size(); ++i) {
        for (std::size_t b = 0; b < 4; ++b) bytes[4 * i + b] = static_cast<std::uint8_t>(offsets[i] >> (8 * b));
    }
    // Padding only appends zeros, so with 8 offsets the 32 meaningful bytes become a 1024-byte
    // chunk with 992 zero bytes; only h_off uses the key.
    const Digest h_off = lumra_blake3::hasher::blake3_digest(lumra_blake3::merkle::pad_to_chunk_boundary(bytes), key);
    const Digest t = digest_of_pair(y, h_off);
    // Nesting order: the routing hash y and h_off are combined first, and x is prepended last.
    return digest_of_pair(x, t);
}

}  // namespace holvex::api::proof_utils
