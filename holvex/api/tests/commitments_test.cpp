// Job key, commitment seeds, jackpot and activation hashes, recomputed here
// with the BLAKE3 C library directly.
#include <blake3.h>
#include <gtest/gtest.h>

#include <cstring>
#include <optional>
#include <string_view>
#include <vector>

#include "holvex/api/commitment_salt.hpp"
#include "holvex/api/proof_utils.hpp"
#include "holvex/api/public_params.hpp"
#include "holvex/api/tests/fixtures.hpp"

namespace holvex::api::proof {
namespace {

using Bytes = std::vector<std::uint8_t>;
using Digest = std::array<std::uint8_t, 32>;
using testing_fixtures::dense_params;
using testing_fixtures::moe_params;

// Plain BLAKE3 when no key is given, otherwise keyed mode with the 32-byte key; the digest is
// always 32 bytes.
Digest b3(const Bytes& input, const std::optional<Digest>& key = std::nullopt) {
    blake3_hasher h;
    if (key) blake3_hasher_init_keyed(&h, key->data());
    else blake3_hasher_init(&h);
    blake3_hasher_update(&h, input.data(), input.size());
    Digest out;
    blake3_hasher_finalize(&h, out.data(), out.size());
    return out;
}

Bytes cat(std::initializer_list<Bytes> parts) {
    Bytes out;
    for (const auto& p : parts) out.insert(out.end(), p.begin(), p.end());
    return out;
}

Bytes bytes_of(const Digest& d) { return Bytes(d.begin(), d.end()); }

// A little-endian u32, the byte order of the header integers and of the routing offsets.
Bytes le32(std::uint32_t v) { return {std::uint8_t(v), std::uint8_t(v >> 8), std::uint8_t(v >> 16), std::uint8_t(v >> 24)}; }

// The header's 76 bytes written out by hand: version, reversed hashes, timestamp, nbits.
Bytes header_bytes(const IncompleteBlockHeader& h) {
    // Built without to_bytes, so the job-key check does not depend on the encoder under test.
    Bytes out = le32(h.version);
    out.insert(out.end(), h.prev_block.rbegin(), h.prev_block.rend());
    out.insert(out.end(), h.merkle_root.rbegin(), h.merkle_root.rend());
    Bytes tail = cat({le32(h.timestamp), le32(h.nbits)});
    out.insert(out.end(), tail.begin(), tail.end());
    return out;
}

Digest expected_job_key(const PublicProofParams& p) {
    const auto config = p.mining_config.to_bytes();
    const Bytes input = cat({header_bytes(p.header), Bytes(config.begin(), config.end())});
    // 76 header bytes plus 52 configuration bytes.
    EXPECT_EQ(input.size(), 128u);
    return b3(input);
}

// Each salt domain key is the unkeyed hash of its text.
Digest text_key(std::string_view text) { return b3(Bytes(text.begin(), text.end())); }

// The seeds recomputed step by step from the statement.
std::pair<Digest, Digest> expected_seeds(const PublicProofParams& p, const Digest& job_key) {
    Digest a = p.hash_a;
    Digest b = p.hash_b;
    if (p.salted) {
        // Each matrix hash is rehashed with its dimension as le32 and 28 zero bytes, a 64-byte
        // input keyed by its side's domain key.
        a = b3(cat({bytes_of(a), le32(p.m), Bytes(28, 0)}), text_key("holvex v3 commitment salt A"));
        b = b3(cat({bytes_of(b), le32(p.n), Bytes(28, 0)}), text_key("holvex v3 commitment salt B"));
    }
    if (p.moe) {
        Bytes offsets;
        for (std::uint32_t o : p.moe->routing_offsets) offsets = cat({offsets, le32(o)});
        // Zero-padded to a whole number of 1024-byte chunks: 3 offsets (12 bytes) become 1024
        // bytes, and no offsets stay 0 bytes.
        offsets.resize((offsets.size() + 1023) / 1024 * 1024, 0);
        const Digest h_off = b3(offsets, job_key);
        // The keyed offset hash is folded with the routing root, and the result into the A side
        // only.
        const Digest t = b3(cat({bytes_of(p.moe->hash_routing), bytes_of(h_off)}));
        a = b3(cat({bytes_of(a), bytes_of(t)}));
    }
    // hash1 covers only the B side; hash2 chains hash1 with the A side, so a change to B reaches
    // both seeds.
    const Digest hash1 = b3(cat({bytes_of(job_key), bytes_of(b)}));
    const Digest hash2 = b3(cat({bytes_of(hash1), bytes_of(a)}));
    return {hash1, hash2};
}

TEST(Commitments, DomainKeys) {
    EXPECT_EQ(commitment_salt::salt_key_a(), text_key("holvex v3 commitment salt A"));
    EXPECT_EQ(commitment_salt::salt_key_b(), text_key("holvex v3 commitment salt B"));
    EXPECT_NE(commitment_salt::salt_key_a(), commitment_salt::salt_key_b());
}

TEST(Commitments, JobKeyAndSeedsMatchBlake3) {
    for (bool salted : {false, true}) {
        // Four combinations: dense and MoE, each unsalted and salted.
        for (PublicProofParams p : {dense_params(), moe_params()}) {
            p.salted = salted;
            SCOPED_TRACE(testing::Message() << "salted=" << salted << " moe=" << p.moe.has_value());
            const Digest key = p.job_key();
            EXPECT_EQ(key, expected_job_key(p));
            EXPECT_EQ(key, proof_utils::compute_job_key(p.header, p.mining_config));
            EXPECT_EQ(p.commitment_hash(key), expected_seeds(p, key));
        }
    }
}

TEST(Commitments, WhatEachSeedDependsOn) {
    PublicProofParams p = dense_params();
    const Digest key = p.job_key();
    const auto plain = p.commitment_hash(key);
    p.salted = true;
    const auto salted = p.commitment_hash(key);
    EXPECT_NE(plain.first, salted.first);
    EXPECT_NE(plain.second, salted.second);

    PublicProofParams other_m = p;
    other_m.m += 1;
    // m enters only the salted A side, so hash1 stays the same while hash2 moves.
    EXPECT_EQ(other_m.commitment_hash(key).first, salted.first);
    EXPECT_NE(other_m.commitment_hash(key).second, salted.second);
    PublicProofParams other_n = p;
    other_n.n += 1;
    // n enters the B side, which hash1 covers and hash2 inherits through hash1.
    EXPECT_NE(other_n.commitment_hash(key).first, salted.first);
    EXPECT_NE(other_n.commitment_hash(key).second, salted.second);

    // Unsalted seeds ignore m and n.
    other_m.salted = other_n.salted = false;
    EXPECT_EQ(other_m.commitment_hash(key), plain);
    EXPECT_EQ(other_n.commitment_hash(key), plain);

    // Routing data enters hash2 only.
    PublicProofParams moe = moe_params();
    const auto moe_seeds = moe.commitment_hash(key);
    moe.moe->routing_offsets[2] += 1;
    EXPECT_EQ(moe.commitment_hash(key).first, moe_seeds.first);
    EXPECT_NE(moe.commitment_hash(key).second, moe_seeds.second);
    // Routing touches only the A side, so the test expects the MoE fixture's hash1 to equal the
    // dense fixture's under the same key.
    EXPECT_EQ(moe_seeds.first, plain.first);
}

TEST(Commitments, JobKeyCoversHeaderAndConfiguration) {
    const PublicProofParams p = dense_params();
    PublicProofParams changed = p;
    changed.header.timestamp += 1;
    EXPECT_NE(changed.job_key(), p.job_key());
    changed = p;
    // An MoE configuration changes the 52 configuration bytes and so the key.
    changed.mining_config.moe = MoEConfig{2, 1};
    EXPECT_NE(changed.job_key(), p.job_key());
}

TEST(Commitments, JackpotHash) {
    std::array<std::uint32_t, 16> transcript;
    for (std::uint32_t i = 0; i < 16; ++i) transcript[i] = 0x01020304u * (i + 1);
    Digest key;
    for (std::size_t i = 0; i < 32; ++i) key[i] = static_cast<std::uint8_t>(200 - i);
    Bytes message;
    // The transcript is 16 words written little-endian, a 64-byte message hashed in keyed mode.
    for (std::uint32_t w : transcript) message = cat({message, le32(w)});
    EXPECT_EQ(proof_utils::compute_jackpot_hash(transcript, key), b3(message, key));
}

TEST(Commitments, HashActivationsPadsToWholeChunks) {
    Digest x{}, y{}, key{};
    x[0] = 1;
    y[0] = 2;
    key[0] = 3;
    // 0 offsets pad to 0 bytes; 1 offset and 256 offsets (exactly 1024 bytes) pad to one chunk;
    // 300 offsets (1200 bytes) pad to 2048.
    for (std::size_t count : {0u, 1u, 256u, 300u}) {
        std::vector<std::uint32_t> offsets(count);
        for (std::size_t i = 0; i < count; ++i) offsets[i] = static_cast<std::uint32_t>(i * 7 + 1);
        Bytes bytes;
        for (std::uint32_t o : offsets) bytes = cat({bytes, le32(o)});
        bytes.resize((bytes.size() + 1023) / 1024 * 1024, 0);
        const Digest t = b3(cat({bytes_of(y), bytes_of(b3(bytes, key))}));
        // The expected value is BLAKE3(x || BLAKE3(y || keyed hash of the padded offsets)), the
        // same fold expected_seeds applies to the MoE A side.
        EXPECT_EQ(proof_utils::compute_hash_activations(x, y, offsets, key), b3(cat({bytes_of(x), bytes_of(t)})))
            << count;
    }
}

}  // namespace
}  // namespace holvex::api::proof
