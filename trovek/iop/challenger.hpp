// The native Fiat-Shamir transcript: a duplex sponge over a hasher's
// permutation (Poseidon or the BLAKE3 permutation).
//
// Observed elements collect in an input buffer; at 8 they overwrite state
// elements 0..7 and the state is permuted (overwrite mode). Drawing absorbs
// pending inputs first (a shorter buffer overwrites only its length), then
// hands out the squeezed elements 0..7 from the end (element 7 first); when
// they run out the state is permuted again. Observing drops outputs not yet
// handed out.
//
// The challenger is plain data: copying it copies the whole transcript (the
// proof-of-work search works on copies). One thread at a time.
#pragma once

#include <array>
#include <cstddef>
#include <span>
#include <vector>

#include "platform/panic.hpp"
#include "trovek/field/goldilocks_field.hpp"
#include "trovek/field/quadratic_extension.hpp"
#include "trovek/hash/merkle_tree.hpp"

namespace trovek::iop::challenger {

using field::GoldilocksField;
using field::QuadraticExtension;

template <class H>
class Challenger {
public:
    using Permutation = typename H::Permutation;
    static constexpr std::size_t RATE = Permutation::RATE;

    Challenger() = default;  // state of 12 zeros, empty buffers

    void observe_element(GoldilocksField e) {
        output_len_ = 0;
        input_buffer_[input_len_++] = e;
        if (input_len_ == RATE) duplexing();
    }
    void observe_elements(std::span<const GoldilocksField> es) {
        for (auto e : es) observe_element(e);
    }
    void observe_extension_element(const QuadraticExtension& e) {
        observe_element(e.c0);
        observe_element(e.c1);
    }
    void observe_extension_elements(std::span<const QuadraticExtension> es) {
        for (const auto& e : es) observe_extension_element(e);
    }
    // A digest as its field elements (4 per HashOut or 27-byte digest).
    void observe_hash(const typename H::Hash& h) { observe_elements(h.to_vec()); }
    void observe_cap(const hash::merkle_tree::MerkleCap<H>& cap) {
        for (const auto& h : cap.hashes) observe_hash(h);
    }

    GoldilocksField get_challenge() {
        if (input_len_ != 0 || output_len_ == 0) duplexing();
        return output_buffer_[--output_len_];
    }
    std::vector<GoldilocksField> get_n_challenges(std::size_t n) {
        std::vector<GoldilocksField> out;
        out.reserve(n);
        for (std::size_t i = 0; i < n; ++i) out.push_back(get_challenge());
        return out;
    }
    // Two successive challenges: limb 0, then limb 1.
    QuadraticExtension get_extension_challenge() {
        const GoldilocksField c0 = get_challenge();
        const GoldilocksField c1 = get_challenge();
        return QuadraticExtension(c0, c1);
    }
    std::vector<QuadraticExtension> get_n_extension_challenges(std::size_t n) {
        std::vector<QuadraticExtension> out;
        out.reserve(n);
        for (std::size_t i = 0; i < n; ++i) out.push_back(get_extension_challenge());
        return out;
    }

    // Absorbs the input buffer (overwriting elements 0..len-1), permutes and
    // refills the outputs with elements 0..7.
    void duplexing() {
        if (input_len_ > RATE) platform::panic("assertion failed: self.input_buffer.len() <= H::Permutation::RATE");
        sponge_state_.overwrite(std::span<const GoldilocksField>(input_buffer_.data(), input_len_), 0);
        input_len_ = 0;
        sponge_state_.permute();
        for (std::size_t i = 0; i < RATE; ++i) output_buffer_[i] = sponge_state_.state[i];
        output_len_ = RATE;
    }

    // Read access for the proof-of-work search.
    const Permutation& sponge_state() const { return sponge_state_; }
    std::span<const GoldilocksField> input_buffer() const { return {input_buffer_.data(), input_len_}; }
    std::span<const GoldilocksField> output_buffer() const { return {output_buffer_.data(), output_len_}; }

private:
    Permutation sponge_state_{};
    std::array<GoldilocksField, RATE> input_buffer_{};
    std::size_t input_len_ = 0;
    std::array<GoldilocksField, RATE> output_buffer_{};
    std::size_t output_len_ = 0;
};

}  // namespace trovek::iop::challenger
