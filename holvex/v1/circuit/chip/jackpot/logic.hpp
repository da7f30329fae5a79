// The jackpot part of one row of the version-1 row program.
#pragma once

#include <cstdint>

namespace holvex::v1::circuit::chip::jackpot {

struct JackpotLogic {
    std::uint64_t word_index = 0;  // transcript word 0..15 loaded or stored
    std::uint8_t step = 0;         // 0 load, 1 xor, 2 rotate
    std::uint8_t word_form = 1;    // stored as the running word rotated right by 0, 13 or 26
    bool segment_end = false;      // the buffer takes the accumulators here
    friend bool operator==(const JackpotLogic&, const JackpotLogic&) = default;
};

}  // namespace holvex::v1::circuit::chip::jackpot
