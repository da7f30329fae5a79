// The hasher and configuration vocabulary of the proof system, and the two
// configurations it is instantiated for.
//
//  - GenericHashOut: a digest with to_bytes / from_bytes / to_vec.
//  - Hasher: names a digest type (Hash), its size (HASH_SIZE) and a
//    permutation, and offers hash_no_pad, hash_pad, hash_or_noop, hash_pair.
//  - AlgebraicHasher: a Hasher that can also run inside a circuit. Only
//    PoseidonHash is one; its circuit operation (permute_swapped) is added
//    with the circuit builder.
//  - PlonkConfig: compile-time choice of field, extension, hasher and inner
//    hasher (the inner hasher, always PoseidonHash, hashes public inputs).
//
// Header-only; it belongs to the hashing component (trovek_hash) and sits
// here because its names live in trovek::plonk::config.
#pragma once

#include <concepts>
#include <cstddef>
#include <span>
#include <vector>

#include "trovek/field/goldilocks_field.hpp"
#include "trovek/field/quadratic_extension.hpp"
#include "trovek/hash/blake3_perm.hpp"
#include "trovek/hash/poseidon.hpp"

namespace trovek::plonk::config {

using field::GoldilocksField;

template <class H>
concept GenericHashOut = std::equality_comparable<H> && std::copyable<H> &&
                         requires(const H h, std::span<const std::uint8_t> bytes) {
                             h.to_bytes();
                             { H::from_bytes(bytes) } -> std::same_as<H>;
                             { h.to_vec() } -> std::same_as<std::vector<GoldilocksField>>;
                         };

template <class H>
concept Hasher = requires(std::span<const GoldilocksField> xs, const typename H::Hash& a) {
    typename H::Permutation;
    { H::HASH_SIZE } -> std::convertible_to<std::size_t>;
    { H::hash_no_pad(xs) } -> std::same_as<typename H::Hash>;
    { H::hash_pad(xs) } -> std::same_as<typename H::Hash>;
    { H::hash_or_noop(xs) } -> std::same_as<typename H::Hash>;
    { H::hash_pair(a, a) } -> std::same_as<typename H::Hash>;
} && GenericHashOut<typename H::Hash>;

// Marks the hashers that have a circuit form.
template <class H>
inline constexpr bool is_algebraic_hasher = false;
template <>
inline constexpr bool is_algebraic_hasher<hash::poseidon::PoseidonHash> = true;

template <class H>
concept AlgebraicHasher = Hasher<H> && is_algebraic_hasher<H>;

template <class C>
concept PlonkConfig = requires {
    typename C::F;
    typename C::FE;
    { C::D } -> std::convertible_to<std::size_t>;
    typename C::Hasher;
    typename C::InnerHasher;
} && Hasher<typename C::Hasher> && AlgebraicHasher<typename C::InnerHasher>;

// The mining STARK and recursion circuit 1.
struct PoseidonGoldilocksConfig {
    using F = GoldilocksField;
    using FE = field::QuadraticExtension;
    static constexpr std::size_t D = 2;
    using Hasher = hash::poseidon::PoseidonHash;
    using InnerHasher = hash::poseidon::PoseidonHash;
};

// Recursion circuit 2, whose proof leaves the system.
struct Blake3GoldilocksConfig {
    using F = GoldilocksField;
    using FE = field::QuadraticExtension;
    static constexpr std::size_t D = 2;
    using Hasher = hash::blake3_perm::Blake3Hash<27>;
    using InnerHasher = hash::poseidon::PoseidonHash;
};

static_assert(PlonkConfig<PoseidonGoldilocksConfig>);
static_assert(PlonkConfig<Blake3GoldilocksConfig>);

}  // namespace trovek::plonk::config
