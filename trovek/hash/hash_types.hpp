// Digest types of the proof system's hashers and their circuit twin.
//
//  - HashOut: a Poseidon digest, four field elements in any representation.
//    Byte form: 32 bytes, each element canonical, 8 bytes little-endian.
//  - BytesHash<N>: a digest of N raw bytes (N = 27 for the BLAKE3-based
//    hasher). As field elements it is the bytes cut into 7-byte pieces, each
//    read little-endian (4 elements of 7, 7, 7 and 6 bytes for N = 27); every
//    element is below 2^56, hence canonical, and distinct digests give
//    distinct element lists.
//  - HashOutTarget: four circuit targets, the in-circuit HashOut.
// All are plain values, compared by content (field elements canonically).
#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>
#include <vector>

#include "platform/panic.hpp"
#include "trovek/field/goldilocks_field.hpp"
#include "trovek/iop/target.hpp"

namespace trovek::hash::hash_types {

using field::GoldilocksField;
using iop::target::Target;

struct HashOut {
    static constexpr std::size_t NUM_ELEMENTS = 4;
    static constexpr std::size_t SIZE = 32;

    std::array<GoldilocksField, 4> elements{};

    std::array<std::uint8_t, 32> to_bytes() const {
        std::array<std::uint8_t, 32> out;
        for (std::size_t i = 0; i < 4; ++i) {
            const auto b = elements[i].to_bytes();
            std::memcpy(out.data() + 8 * i, b.data(), 8);
        }
        return out;
    }

    // Reads the first 32 bytes as four little-endian words, taken unchanged
    // (not reduced). Fewer than 32 bytes is a caller error.
    static HashOut from_bytes(std::span<const std::uint8_t> bytes) {
        if (bytes.size() < SIZE) {
            platform::panicf("range end index {} out of range for slice of length {}", SIZE, bytes.size());
        }
        HashOut h;
        for (std::size_t i = 0; i < 4; ++i) {
            std::uint64_t w = 0;
            for (int k = 7; k >= 0; --k) w = (w << 8) | bytes[8 * i + static_cast<std::size_t>(k)];
            h.elements[i] = GoldilocksField(w);
        }
        return h;
    }

    // The four elements as held.
    std::vector<GoldilocksField> to_vec() const { return {elements.begin(), elements.end()}; }

    friend bool operator==(const HashOut&, const HashOut&) = default;
};

template <std::size_t N>
struct BytesHash {
    static constexpr std::size_t SIZE = N;
    static constexpr std::size_t NUM_ELEMENTS = (N + 6) / 7;

    std::array<std::uint8_t, N> bytes{};

    std::array<std::uint8_t, N> to_bytes() const { return bytes; }

    // Exactly N bytes, copied unchanged; another length is a caller error.
    static BytesHash from_bytes(std::span<const std::uint8_t> in) {
        if (in.size() != N) platform::panicf("BytesHash::from_bytes: expected {} bytes, got {}", N, in.size());
        BytesHash h;
        std::memcpy(h.bytes.data(), in.data(), N);
        return h;
    }

    std::vector<GoldilocksField> to_vec() const {
        std::vector<GoldilocksField> out;
        out.reserve(NUM_ELEMENTS);
        for (std::size_t start = 0; start < N; start += 7) {
            const std::size_t end = std::min(N, start + 7);
            std::uint64_t w = 0;
            for (std::size_t k = end; k-- > start;) w = (w << 8) | bytes[k];
            out.push_back(GoldilocksField(w));
        }
        return out;
    }

    friend bool operator==(const BytesHash&, const BytesHash&) = default;
};

struct HashOutTarget {
    std::array<Target, 4> elements;

    // Exactly four targets.
    static HashOutTarget from_vec(std::span<const Target> ts) {
        if (ts.size() != 4) platform::panicf("assertion `left == right` failed\n  left: {}\n right: 4", ts.size());
        HashOutTarget h;
        std::copy(ts.begin(), ts.end(), h.elements.begin());
        return h;
    }

    // Up to four targets, followed by copies of `zero` up to four.
    static HashOutTarget from_partial(std::span<const Target> ts, Target zero) {
        if (ts.size() > 4) platform::panicf("assertion failed: elements.len() <= 4 ({} given)", ts.size());
        HashOutTarget h{{zero, zero, zero, zero}};
        for (std::size_t i = 0; i < ts.size(); ++i) h.elements[i] = ts[i];
        return h;
    }

    friend bool operator==(const HashOutTarget&, const HashOutTarget&) = default;
};

}  // namespace trovek::hash::hash_types
