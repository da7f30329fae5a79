// The BLAKE3 part of one row of the version-1 row program.
//
// Eight consecutive rows describe one compression: row r (0..7) has round
// number r + 1; the first row holds the compression's initial state and its
// tweak, row r >= 1 the state after round r. A row may look up the output
// chaining value of an earlier row (cv_lookup_row: the previous block of a
// chunk on a first row, a child of a parent on rows 3 and 7) and brings in 8
// message bytes whose origin is `input`. A row that belongs to no
// compression is a default-constructed record.
#pragma once

#include <cstdint>
#include <optional>

#include "holvex/v1/circuit/chip/blake3/blake3_compress.hpp"

namespace holvex::v1::circuit::chip::blake3::logic {

using blake3_compress::Blake3Tweak;

// Where a row's 8 message bytes come from. The tag values are part of the
// trace layout.
struct BlakeRowInput {
    enum class Tag : std::uint8_t {
        // Bytes [p1, p1 + 8) of strip p0 of the A strips (p2 even) or of the
        // B^T strips (p2 odd).
        MatrixDword = 0,
        // Bytes [8 p0, 8 p0 + 8) of external message block p2 (p1 = 0) or of
        // external chaining value p2 (p1 = 1).
        External = 1,
        // This half of a parent's message is the output chaining value of the
        // child instruction whose last row is p0; p1 = 1 for the left child,
        // 0 for the right child.
        ChildCv = 2,
        // The 16-word jackpot transcript (last row of the jackpot compression).
        JackpotMessage = 3,
        // The row reads no message bytes.
        NoInput = 4,
    };

    Tag tag = Tag::NoInput;
    std::uint64_t p0 = 0;
    std::uint64_t p1 = 0;
    std::uint64_t p2 = 0;

    static BlakeRowInput matrix_dword(std::uint64_t strip, std::uint64_t offset, std::uint64_t matrix) {
        return {Tag::MatrixDword, strip, offset, matrix};
    }
    static BlakeRowInput external(std::uint64_t part, bool is_cv, std::uint64_t index) {
        return {Tag::External, part, is_cv ? 1u : 0u, index};
    }
    static BlakeRowInput child_cv(std::uint64_t row, bool left) { return {Tag::ChildCv, row, left ? 1u : 0u, 0}; }

    friend bool operator==(const BlakeRowInput&, const BlakeRowInput&) = default;
};

struct BlakeRoundLogic {
    // The row whose output chaining value this row looks up.
    std::optional<std::uint64_t> cv_lookup_row;
    BlakeRowInput input;
    // 1..8: position of the row in its compression plus one; 1 outside compressions.
    std::uint64_t round = 1;
    // Present on the first row of a compression only.
    std::optional<Blake3Tweak> tweak;
    bool is_hash_a = false;        // last row of the instruction that yields hash_a
    bool is_hash_b = false;        // last row of the instruction that yields hash_b
    bool is_jackpot_hash = false;  // last row of the jackpot compression
    bool jackpot_key_cv = false;   // first row of the jackpot compression: keyed by the jackpot key

    friend bool operator==(const BlakeRoundLogic&, const BlakeRoundLogic&) = default;
};

}  // namespace holvex::v1::circuit::chip::blake3::logic
