// BLAKE3 as a permutation-like map on a 12-element Goldilocks state, and the
// BLAKE3-based hasher with N-byte digests (N = 27 in this system).
//
// Byte form of a list of elements: each element canonical, 8 bytes
// little-endian, in order. permute() hashes the 96-byte form of the state
// with unkeyed BLAKE3 and refills the state from the extendable output, read
// in 64-byte blocks as little-endian words, skipping words >= p (rejection
// sampling keeps every output element uniform and canonical). permute_n<8>()
// refills only elements 0..7 with the same words, which is all the
// proof-of-work search looks at, and usually reads a single block.
//
// Blake3Hash<N>: hashes of field-element lists and pairs of digests are the
// first N bytes of unkeyed BLAKE3. Lists short enough to fit into a digest
// (8 n <= N) are their own digest (hash_or_noop).
//
// All operations are pure functions (each permute uses its own hasher).
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "trovek/field/goldilocks_field.hpp"
#include "trovek/hash/hash_types.hpp"
#include "trovek/hash/hashing.hpp"

namespace trovek::hash::blake3_perm {

using field::GoldilocksField;

struct Blake3Permutation : hashing::SpongeState<GoldilocksField> {
    using Base = hashing::SpongeState<GoldilocksField>;
    using Base::Base;

    template <class Range>
    static Blake3Permutation new_from(const Range& source) {
        return Blake3Permutation(Base::take12(source));
    }

    // Replaces all 12 elements.
    void permute();
    // Replaces elements 0..N-1 (N = 8) with the words permute() would put
    // there; elements N..11 keep their values.
    template <std::size_t N>
        requires(N == 8)
    void permute_n() {
        refill(N);
    }

private:
    void refill(std::size_t count);
};

namespace detail {
// The canonical byte form of `elements`: 8 little-endian bytes each, at out.
// Whole-word stores: this runs over every Merkle leaf.
void write_canonical_bytes(std::span<const GoldilocksField> elements, std::uint8_t* out);
// Takes the accepted words (< p) of one 64-byte output block, in order, into
// state[filled..count); returns the new fill level.
std::size_t accept_block_words(const std::uint8_t (&block)[64], std::span<GoldilocksField> state, std::size_t filled,
                               std::size_t count);
// First n bytes of unkeyed BLAKE3 of the canonical byte form of `elements`.
void hash_elements(std::span<const GoldilocksField> elements, std::uint8_t* out, std::size_t n);
// First n bytes of unkeyed BLAKE3 of a || b.
void hash_two(std::span<const std::uint8_t> a, std::span<const std::uint8_t> b, std::uint8_t* out, std::size_t n);
// For every input, n bytes at out + n i: the input's own zero-padded byte
// form when it fits into n bytes, else the first n bytes of its digest.
// Leaves of up to 2048 bytes run 16 at a time in SIMD lanes
// (blake3_leaves.cpp); the result is the same as one by one.
void hash_or_noop_many(std::span<const std::span<const GoldilocksField>> inputs, std::uint8_t* out, std::size_t n);
}  // namespace detail

template <std::size_t N>
    requires(N <= 32)
struct Blake3Hash {
    using Hash = hash_types::BytesHash<N>;
    using Permutation = Blake3Permutation;
    static constexpr std::size_t HASH_SIZE = N;

    static Hash hash_no_pad(std::span<const GoldilocksField> inputs) {
        Hash h;
        detail::hash_elements(inputs, h.bytes.data(), N);
        return h;
    }
    static Hash hash_pad(std::span<const GoldilocksField> inputs) {
        const auto padded = hashing::pad10star1(inputs);
        return hash_no_pad(padded);
    }
    // Lists whose 8-byte forms fit into the digest are their own digest
    // (zero-padded); longer lists are hashed.
    static Hash hash_or_noop(std::span<const GoldilocksField> inputs) {
        if (inputs.size() * 8 > N) return hash_no_pad(inputs);
        Hash h;  // zero-filled
        detail::write_canonical_bytes(inputs, h.bytes.data());
        return h;
    }
    // out[i] = hash_or_noop(leaves[i]) for every leaf, many at once (Merkle
    // leaf layers).
    static void hash_or_noop_many(std::span<const std::span<const GoldilocksField>> leaves, Hash* out) {
        static_assert(sizeof(Hash) == N, "digests are stored as bare bytes");
        detail::hash_or_noop_many(leaves, reinterpret_cast<std::uint8_t*>(out), N);
    }
    // BLAKE3 of left || right (order matters: left child first).
    static Hash hash_pair(const Hash& left, const Hash& right) {
        Hash h;
        detail::hash_two(left.bytes, right.bytes, h.bytes.data(), N);
        return h;
    }
};

}  // namespace trovek::hash::blake3_perm
