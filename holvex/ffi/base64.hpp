// Standard base64 (alphabet A-Z a-z 0-9 + /, "=" padding) with a strict
// decoder: only alphabet symbols and padding exactly as the encoder writes it
// (symbols plus padding a multiple of four, at most two "=" at the very end),
// and no non-zero unused bits in the last symbol.
//
// Decoder messages, first failure wins, checked in this order:
//   "Invalid byte {}, offset {}."  a byte outside the alphabet, or a "="
//                                  that is not part of the final padding
//                                  (reported at the first "=")
//   "Encoded text cannot have a 6-bit remainder."  symbols = 1 mod 4
//   "Invalid padding"              symbols plus padding not a multiple of 4
//   "Invalid last symbol {}, offset {}."  unused bits of the last symbol set
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/error.hpp"

namespace holvex::ffi::base64 {

std::string encode(std::span<const std::uint8_t> data);

platform::Result<std::vector<std::uint8_t>> decode(std::string_view text);

}  // namespace holvex::ffi::base64
