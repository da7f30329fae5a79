// IncompleteBlockHeader: the part of a block header that the verifier fixes
// and for which a proof must hold. Its 76-byte form (version u32 LE, the two
// 32-byte hashes each written back to front, timestamp u32 LE, nbits u32 LE)
// is hashed into the job key and the public-data commitment. Any 76 bytes
// decode; the hashes are held in the order in which they were given.
#pragma once

#include <array>
#include <cstdint>
#include <span>

#include "platform/error.hpp"

namespace holvex::api::proof {

struct IncompleteBlockHeader {
    static constexpr std::size_t SERIALIZED_SIZE = 76;

    std::uint32_t version = 0;
    std::array<std::uint8_t, 32> prev_block{};
    std::array<std::uint8_t, 32> merkle_root{};
    std::uint32_t timestamp = 0;
    std::uint32_t nbits = 0;  // compact difficulty target

    std::array<std::uint8_t, SERIALIZED_SIZE> to_bytes() const;
    static platform::Result<IncompleteBlockHeader> from_bytes(std::span<const std::uint8_t> bytes);

    friend bool operator==(const IncompleteBlockHeader&, const IncompleteBlockHeader&) = default;
};

}  // namespace holvex::api::proof
