// IncompleteBlockHeader: the 76-byte form and its decoder.
#include "holvex/api/block_header.hpp"

#include <algorithm>

#include "platform/byte_io.hpp"

namespace holvex::api::proof {

// The fields add up to 4 + 32 + 32 + 4 + 4 = 76 bytes, so the copy at the end fills the whole
// output array.
std::array<std::uint8_t, IncompleteBlockHeader::SERIALIZED_SIZE> IncompleteBlockHeader::to_bytes() const {
    platform::ByteWriter w(SERIALIZED_SIZE);
    w.u32(version);
    // One scratch buffer serves both hashes, and each reverse_copy overwrites all 32 bytes before
    // it is written.
    std::array<std::uint8_t, 32> reversed;
    std::reverse_copy(prev_block.begin(), prev_block.end(), reversed.begin());
    w.raw(reversed);
    std::reverse_copy(merkle_root.begin(), merkle_root.end(), reversed.begin());
    w.raw(reversed);
    w.u32(timestamp);
    w.u32(nbits);
    std::array<std::uint8_t, SERIALIZED_SIZE> out;
    std::copy(w.bytes().begin(), w.bytes().end(), out.begin());
    return out;
}

platform::Result<IncompleteBlockHeader> IncompleteBlockHeader::from_bytes(std::span<const std::uint8_t> bytes) {
    if (bytes.size() != SERIALIZED_SIZE) return platform::failf("Expected {} bytes, got {}", SERIALIZED_SIZE, bytes.size());
    platform::ByteReader r(bytes);
    IncompleteBlockHeader header;
    header.version = TRY(r.u32());
    const auto prev = TRY(r.array<32>());
    // Reversing again undoes the back-to-front wire order, so the stored hash is in the same byte
    // order that to_bytes was given.
    std::reverse_copy(prev.begin(), prev.end(), header.prev_block.begin());
    const auto root = TRY(r.array<32>());
    std::reverse_copy(root.begin(), root.end(), header.merkle_root.begin());
    header.timestamp = TRY(r.u32());
    header.nbits = TRY(r.u32());
    // Every field is taken as read, so any 76 bytes re-encode to themselves; this check fails only
    // if to_bytes and this decoder disagree on the layout.
    const auto again = header.to_bytes();
    if (!std::equal(again.begin(), again.end(), bytes.begin(), bytes.end())) {
        return platform::failf("{} round-trip mismatch: deserialized form does not re-serialize to the original bytes",
                               "IncompleteBlockHeader");
    }
    return header;
}

}  // namespace holvex::api::proof
