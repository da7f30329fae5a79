// The version-1 mining trace: 1330 columns in the order the AIR's cursor
// consumes them, 40 public inputs (five 32-byte values as eight 32-bit limbs
// each) and four preprocessed columns.
//
//   0..10       four range tables with their multiplicities, the i8/u8 pair
//               table (8 value, 9 sign flag, 10 multiplicity)
//   11..43      packed control word, 29 flags (12..40), id limbs and id
//   44          row counter (key of the chaining-value RAM)
//   45..72      input chip
//   73..1186    BLAKE3 chip
//   1187..1277  matmul chip
//   1278..1329  jackpot chip
#pragma once

#include <array>
#include <cstddef>

#include "holvex/v1/circuit/utils/row_view.hpp"

namespace holvex::v1::circuit::lumra_layout {

inline constexpr std::size_t COLUMNS = utils::row_view::NUM_COLUMNS;
inline constexpr std::size_t PUBLIC_INPUTS = 40;

inline constexpr std::size_t COL_CONTROL = 11;
inline constexpr std::size_t COL_FLAGS = 12;
inline constexpr std::size_t NUM_FLAGS = 29;
inline constexpr std::size_t COL_COUNTER = 44;
inline constexpr std::size_t COL_INPUT = 45;
inline constexpr std::size_t COL_MSG_BYTES = 53;
inline constexpr std::size_t COL_NOISE = 61;
inline constexpr std::size_t COL_BLAKE3 = 73;
inline constexpr std::size_t COL_CV_ADDRESS = 89;
inline constexpr std::size_t COL_BLAKE3_STATE = 122;
inline constexpr std::size_t COL_OUTPUT_CV = 1178;
inline constexpr std::size_t COL_MATMUL = 1187;
inline constexpr std::size_t COL_ACCUMULATORS = 1274;
inline constexpr std::size_t COL_JACKPOT = 1278;
inline constexpr std::size_t COL_JACKPOT_WORDS = 1282;
inline constexpr std::size_t COL_JACKPOT_BITS = 1298;

// Public-input blocks.
inline constexpr std::size_t PI_JOB_KEY = 0;
inline constexpr std::size_t PI_JACKPOT_KEY = 8;
inline constexpr std::size_t PI_HASH_A = 16;
inline constexpr std::size_t PI_HASH_B = 24;
inline constexpr std::size_t PI_JACKPOT_HASH = 32;

inline constexpr std::array<std::size_t, 4> PREPROCESSED = {COL_CONTROL, COL_NOISE, COL_CV_ADDRESS, COL_MATMUL};

constexpr std::array<std::size_t, 4> preprocessed_indices() { return PREPROCESSED; }

}  // namespace holvex::v1::circuit::lumra_layout
