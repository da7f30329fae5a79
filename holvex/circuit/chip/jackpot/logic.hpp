// The jackpot part of one row of the mining STARK's row program.
#pragma once

#include <cstdint>

namespace holvex::circuit::chip::jackpot::logic {

enum class JackpotOp : std::uint8_t { Start = 0, Xor = 1, Unrotate = 2 };

struct JackpotLogic {
    // Transcript word 0..15 the row works on.
    std::uint64_t word = 0;
    JackpotOp op = JackpotOp::Start;
    // How the working value is stored into the word: 0 as it is, 1 rotated
    // left by 19, 2 rotated left by 6.
    std::uint8_t store_rotation = 1;
    // Last row of a chunk's fold: the buffer reloads the accumulators here.
    bool is_end = false;
    friend bool operator==(const JackpotLogic&, const JackpotLogic&) = default;
};

}  // namespace holvex::circuit::chip::jackpot::logic
