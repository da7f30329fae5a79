// The sponge vocabulary shared by both hashers: the permutation interface
// (TrovekPermutation), the overwrite-mode sponge hash_n_to_hash_no_pad and the
// pad10*1 padding rule.
//
// Overwrite mode: absorbed inputs replace the rate elements instead of being
// added to them; no length is absorbed and nothing is appended, so an input
// and the same input with zeros appended inside its last 8-element piece
// hash alike. Callers that need injectivity pad first (hash_pad).
#pragma once

#include <array>
#include <concepts>
#include <cstddef>
#include <span>
#include <vector>

#include "trovek/field/goldilocks_field.hpp"
#include "trovek/hash/hash_types.hpp"

namespace trovek::hash::hashing {

using field::GoldilocksField;

inline constexpr std::size_t SPONGE_WIDTH = 12;
inline constexpr std::size_t SPONGE_RATE = 8;

// A permutation state of 12 values of P::Value: construct from 12 values,
// overwrite(values, start), rate_part() (elements 0..7), as_array(), and for
// field states permute().
template <class P>
concept TrovekPermutation = requires(P p, const P cp, std::span<const typename P::Value> values, std::size_t start) {
    typename P::Value;
    { P::WIDTH } -> std::convertible_to<std::size_t>;
    { P::RATE } -> std::convertible_to<std::size_t>;
    p.overwrite(values, start);
    { cp.rate_part() } -> std::convertible_to<std::array<typename P::Value, 8>>;
    { cp.as_array() } -> std::convertible_to<std::array<typename P::Value, 12>>;
};

template <class P>
concept NativePermutation = TrovekPermutation<P> && std::same_as<typename P::Value, GoldilocksField> &&
                            requires(P p) { p.permute(); };

// A 12-element state with the overwrite and rate-part operations; the
// concrete permutations derive from it and add permute().
template <class T>
struct SpongeState {
    using Value = T;
    static constexpr std::size_t WIDTH = SPONGE_WIDTH;
    static constexpr std::size_t RATE = SPONGE_RATE;

    std::array<T, SPONGE_WIDTH> state{};

    constexpr SpongeState() = default;
    constexpr explicit SpongeState(const std::array<T, SPONGE_WIDTH>& s) : state(s) {}

    // Element i = the i-th value of `source` (which must hold at least 12).
    template <class Range>
    static constexpr std::array<T, SPONGE_WIDTH> take12(const Range& source) {
        std::array<T, SPONGE_WIDTH> s;
        auto it = std::begin(source);
        for (std::size_t i = 0; i < SPONGE_WIDTH; ++i, ++it) s[i] = *it;
        return s;
    }

    // values[k] replaces element start + k.
    constexpr void overwrite(std::span<const T> values, std::size_t start) {
        for (std::size_t k = 0; k < values.size(); ++k) state[start + k] = values[k];
    }
    constexpr std::array<T, SPONGE_RATE> rate_part() const {
        std::array<T, SPONGE_RATE> r;
        for (std::size_t i = 0; i < SPONGE_RATE; ++i) r[i] = state[i];
        return r;
    }
    constexpr const std::array<T, SPONGE_WIDTH>& as_array() const { return state; }
    constexpr T& operator[](std::size_t i) { return state[i]; }
    constexpr const T& operator[](std::size_t i) const { return state[i]; }
};

// Overwrite-mode sponge: from 12 zeros, each piece of at most 8 inputs
// overwrites elements 0.. and is followed by one permutation; the digest is
// elements 0..3. No input, no permutation: (0, 0, 0, 0).
template <NativePermutation P>
hash_types::HashOut hash_n_to_hash_no_pad(std::span<const GoldilocksField> inputs) {
    P perm;
    for (std::size_t start = 0; start < inputs.size(); start += SPONGE_RATE) {
        const std::size_t len = std::min(SPONGE_RATE, inputs.size() - start);
        perm.overwrite(inputs.subspan(start, len), 0);
        perm.permute();
    }
    hash_types::HashOut out;
    for (std::size_t i = 0; i < 4; ++i) out.elements[i] = perm.state[i];
    return out;
}

// pad10*1 with rate 8: the input, 1, zeros until the length is one less than
// a multiple of 8, then 1.
inline std::vector<GoldilocksField> pad10star1(std::span<const GoldilocksField> inputs) {
    std::vector<GoldilocksField> padded(inputs.begin(), inputs.end());
    padded.push_back(GoldilocksField::one());
    while ((padded.size() + 1) % SPONGE_RATE != 0) padded.push_back(GoldilocksField::zero());
    padded.push_back(GoldilocksField::one());
    return padded;
}

}  // namespace trovek::hash::hashing
