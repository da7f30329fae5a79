// The BLAKE3 part of one row of the mining STARK's row program.
//
// Eight consecutive rows describe one compression: row r (0..7) has round
// number r + 1; the first row holds the initial state and carries the
// compression's tweak, the last row its output. A row can import a chaining
// value from the output of an earlier row (the block before it in a chunk, or
// a child of a parent node) and brings in 8 message bytes whose origin is
// described by the message source and its three parameters.
#pragma once

#include <cstdint>

#include "holvex/circuit/chip/blake3/blake3_compress.hpp"

namespace holvex::circuit::chip::blake3::logic {

using blake3_compress::Blake3Tweak;

// Where a row's message bytes come from. The numeric values are part of the
// trace layout.
enum class MsgSource : std::uint64_t {
    // 8 bytes of an opened matrix row: p1 strip, p2 byte offset, p3 matrix
    // (bit 0 clear = A, set = B^T).
    MatrixBytes = 0,
    // 8 bytes of a routing strip: p1 strip, p2 byte offset.
    RoutingData = 1,
    // 8 bytes of external data: p1 piece number within the item, p2 item kind
    // (1 = external chaining value, otherwise external message block), p3
    // item index.
    ExternalBytes = 2,
    // The chaining value computed by another row: p1 that row (equal to
    // import_row).
    ChildCv = 3,
    // The jackpot transcript (only the jackpot compression uses it).
    JackpotWords = 4,
    // No message bytes on this row.
    NoMessage = 5,
};

struct BlakeRoundLogic {
    // 1 when the row imports the chaining value that row `import_row` outputs.
    std::uint64_t import_cv = 0;
    std::uint64_t import_row = 0;
    MsgSource msg_source = MsgSource::NoMessage;
    std::uint64_t p1 = 0;
    std::uint64_t p2 = 0;
    std::uint64_t p3 = 0;
    // Position in the compression: 1 on a first row (and on padding rows), up
    // to 8 on the last row of a full compression.
    std::uint64_t round = 1;
    // 1 on the first row of a compression; readers test bit 0. The tweak
    // values may also be present on the other rows of a compression.
    std::uint32_t has_tweak = 0;
    Blake3Tweak tweak{};
    // Output marks: the row's output words are hash A, hash B^T, the routing
    // hash or the jackpot hash.
    std::uint8_t is_hash_a = 0;
    std::uint8_t is_hash_b = 0;
    std::uint8_t is_hash_routing = 0;
    std::uint8_t is_jackpot_hash = 0;
    // The compression is keyed with the jackpot key instead of the job key.
    std::uint8_t use_jackpot_key = 0;

    friend bool operator==(const BlakeRoundLogic&, const BlakeRoundLogic&) = default;
};

}  // namespace holvex::circuit::chip::blake3::logic
