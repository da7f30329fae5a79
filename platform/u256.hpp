// 256-bit unsigned integers (targets, jackpot hashes read as numbers).
#pragma once

#include <array>
#include <cstdint>
#include <span>

#include <boost/multiprecision/cpp_int.hpp>

namespace platform {

using U256 = boost::multiprecision::uint256_t;

// The 32 bytes read as a little-endian number.
inline U256 u256_from_le(std::span<const std::uint8_t, 32> bytes) {
    U256 v = 0;
    for (int i = 31; i >= 0; --i) {
        v <<= 8;
        v |= bytes[static_cast<std::size_t>(i)];
    }
    return v;
}

inline std::array<std::uint8_t, 32> u256_to_le(const U256& value) {
    std::array<std::uint8_t, 32> out{};
    U256 v = value;
    for (auto& b : out) {
        b = static_cast<std::uint8_t>(v & 0xff);
        v >>= 8;
    }
    return out;
}

}  // namespace platform
