// The BLAKE3 chip's constraints: columns 79..1192 of the mining trace.
//
//   79..94     message window m[0..15]: shifts by two words per row; the two
//              new words (or eight, or sixteen) enter by the row's source
//   95         preprocessed: import address, or the packed tweak on the row
//              after a first row
//   96..103    imported chaining value cvo (looking side of the CV RAM)
//   104..119   round message rm: the block permuted j times on the row j of
//              a compression
//   120..127   input chaining value: cvo, the job key or the jackpot key
//   128..1183  four state records (blake3_air)
//   1184..1191 output words (table side of the CV RAM)
//   1192       CV RAM multiplicity (no constraint)
// The window and round message carry the block across the compression's
// rows: on its last row the window is the whole block, and the last-row
// constraint together with the permutation chain (the message permutation has
// order 8) makes row j's round message the block permuted j times.
//
// 90 constraints of its own per row, plus 1096 of the round and 78 of the
// first-row check; highest degree 3.
#pragma once

#include <array>
#include <cstddef>
#include <span>

#include "holvex/circuit/chip/blake3/blake3_air.hpp"
#include "holvex/circuit/chip/blake3/control_fields.hpp"
#include "holvex/circuit/utils/evaluator.hpp"
#include "holvex/circuit/utils/row_view.hpp"

namespace holvex::circuit::chip::blake3::constraints {

using utils::evaluator::F;

// BLAKE3's message permutation.
inline constexpr std::array<std::size_t, 16> MSG_PERMUTATION = {2, 6, 3, 10, 7, 0, 4, 13, 1, 11, 12, 5, 9, 14, 15, 8};

inline constexpr std::size_t OWN_CONSTRAINTS = 90;
inline constexpr std::size_t TOTAL_CONSTRAINTS =
    OWN_CONSTRAINTS + blake3_air::TRANSITION_CONSTRAINTS + blake3_air::INIT_STATE_CONSTRAINTS;
inline constexpr std::size_t FIRST_COLUMN = 79;
inline constexpr std::size_t END_COLUMN = 1193;

// Columns read outside the chip's own run.
inline constexpr std::size_t COL_IS_FIRST_ROUND = 21;
inline constexpr std::size_t COL_IMPORT_ADDRESS = 95;
inline constexpr std::size_t COL_ROUND_MESSAGE = 104;
inline constexpr std::size_t COL_STATE = 128;
inline constexpr std::size_t COL_JACKPOT_WORDS = 1288;

// `frame` gives the local row, the next row and the 48 public inputs
// (get_local_values, get_next_values, get_public_inputs); `view` stands at
// column 79 and is left at 1193; `bytes` are the input chip's eight message
// bytes. Returns the eight output words.
template <class E, class Frame, class V = typename E::Value>
std::array<V, 8> eval_constraints(E& ev, const Frame& frame, utils::row_view::RowView<const V>& view,
                                  const logic::Blake3ControlFields<V>& ctl, std::span<const V> bytes) {
    blake3_air::detail::require_len(bytes.size(), 8);
    const auto local = frame.get_local_values();
    const auto next = frame.get_next_values();
    const auto pi = frame.get_public_inputs();

    const auto small = ev.small_constants();
    const V c256 = ev.constant(F(256));
    const V one = small[1];

    const std::span<const V> m = view.consume_n(16);
    view.consume();  // 95: read through the next row only
    const std::span<const V> cvo = view.consume_n(8);
    const std::span<const V> jackpot = std::span<const V>(local).subspan(COL_JACKPOT_WORDS, 16);

    const auto ind = logic::decode_is_msg_bits(ev, one, ctl.is_msg_bits);

    // Window shift.
    for (std::size_t i = 0; i < 14; ++i) ev.constraint_eq(next[FIRST_COLUMN + i], m[2 + i]);

    // Message sources.
    const V w0 = ev.polyval(bytes.first(4), c256);
    const V w1 = ev.polyval(bytes.subspan(4, 4), c256);
    ev.constraint_eq_if(ind.is_byte_msg, m[14], w0);
    ev.constraint_eq_if(ind.is_byte_msg, m[15], w1);
    for (std::size_t i = 0; i < 8; ++i) ev.constraint_eq_if(ind.is_cv_msg, m[8 + i], cvo[i]);
    for (std::size_t i = 0; i < 16; ++i) ev.constraint_eq_if(ind.is_jackpot_msg, m[i], jackpot[i]);

    // Round messages: permuted from row to row within a compression, and the
    // window permuted on the last row.
    const std::span<const V> rm = view.consume_n(16);
    const V not_next_first = ev.sub(ev.constant(F::one()), next[COL_IS_FIRST_ROUND]);
    for (std::size_t i = 0; i < 16; ++i) {
        ev.constraint_eq_if(not_next_first, rm[MSG_PERMUTATION[i]], next[COL_ROUND_MESSAGE + i]);
    }
    for (std::size_t i = 0; i < 16; ++i) ev.constraint_eq_if(ctl.is_last_round, rm[MSG_PERMUTATION[i]], m[i]);

    // Chaining value: cvo, the job key or the jackpot key, on every row.
    const std::span<const V> cv = view.consume_n(8);
    const V no_key = ev.sub(ev.sub(one, ctl.use_job_key), ctl.use_jackpot_key);
    const std::array<V, 3> select = {no_key, ctl.use_job_key, ctl.use_jackpot_key};
    for (std::size_t i = 0; i < 8; ++i) {
        const std::array<V, 3> sources = {cvo[i], pi[i], pi[8 + i]};
        const V chosen = ev.inner_product(std::span<const V>(select), std::span<const V>(sources));
        ev.constraint_eq(cv[i], chosen);
    }

    // The round, then the first-row state.
    const auto round = blake3_air::blake3_eval_transition_constraints(
        ev, view, rm, std::span<const V>(next).subspan(COL_STATE, 4 * utils::row_view::BLAKE3_STATE_COLUMNS),
        next[COL_IS_FIRST_ROUND]);
    blake3_air::verify_init_state(ev, round.group0, ctl.is_first_round, cv, next[COL_IMPORT_ADDRESS]);

    // Output words.
    const std::span<const V> out = view.consume_n(8);
    for (std::size_t i = 0; i < 8; ++i) ev.constraint_eq(out[i], round.out[i]);
    view.consume();  // 1192: multiplicity

    // Routing rows: the hashed routing bytes are the verifier's routing word.
    const V r0 = ev.polyval(bytes.first(4), c256);
    const V r1 = ev.polyval(bytes.subspan(4, 4), c256);
    ev.constraint_eq_if(ctl.check_routing_lo, r0, ctl.routing_lo);
    ev.constraint_eq_if(ctl.check_routing_hi, r1, ctl.routing_hi);
    return round.out;
}

}  // namespace holvex::circuit::chip::blake3::constraints
