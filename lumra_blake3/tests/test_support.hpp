// Inputs shared by the lumra_blake3 tests.
#pragma once

#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "lumra_blake3/common.hpp"

namespace lumra_blake3::testing {

// The byte pattern of the published BLAKE3 test vectors: i mod 251.
inline std::vector<std::uint8_t> pattern_bytes(std::size_t n) {
    std::vector<std::uint8_t> out(n);
    for (std::size_t i = 0; i < n; ++i) out[i] = static_cast<std::uint8_t>(i % 251);
    return out;
}

// The same n and seed always give the same bytes; each byte is the low eight bits of one 64-bit
// draw.
inline std::vector<std::uint8_t> random_bytes(std::size_t n, std::uint64_t seed) {
    std::mt19937_64 rng(seed);
    std::vector<std::uint8_t> out(n);
    for (auto& b : out) b = static_cast<std::uint8_t>(rng());
    return out;
}

inline hasher::Key test_key(std::uint8_t salt = 0) {
    hasher::Key k;
    // Byte i is 7i + 3 + salt modulo 256, so different salts give different keys.
    for (std::size_t i = 0; i < k.size(); ++i) k[i] = static_cast<std::uint8_t>(7 * i + 3 + salt);
    return k;
}

// Two lowercase hex digits per byte, in input order.
inline std::string hex(std::span<const std::uint8_t> bytes) {
    std::string s;
    for (auto b : bytes) s += fmt::format("{:02x}", b);
    return s;
}

}  // namespace lumra_blake3::testing
