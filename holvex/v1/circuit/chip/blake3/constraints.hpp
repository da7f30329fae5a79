// The version-1 BLAKE3 chip's constraints: columns 73..1186.
//
//   73..88      message window M: shifts by two words per row; the newest
//               words come from the message bytes (matrix or external), the
//               fetched chaining value (words 8..15) or the jackpot words
//   89          preprocessed: RAM address, or the packed tweak on the row
//               after a first row (read through the next row only)
//   90..97      fetched chaining value IN (looking side of RAM lookup B)
//   98..113     round message D
//   114..121    initial chaining value K: IN, the job key or the jackpot key
//   122..1177   four state records (shared round primitives)
//   1178..1185  output words (table side of RAM lookup B)
//   1186        RAM-B multiplicity (no constraint)
// 88 constraints of its own per row, plus 1096 of the round and 78 of the
// first-row check (1262); highest degree 3.
#pragma once

#include <array>
#include <cstddef>
#include <span>

#include "holvex/circuit/chip/blake3/blake3_air.hpp"
#include "holvex/circuit/chip/blake3/trace_core.hpp"
#include "holvex/v1/circuit/chip/blake3/control_fields.hpp"
#include "holvex/v1/circuit/lumra_layout.hpp"
#include "holvex/v1/circuit/utils/evaluator.hpp"

namespace holvex::v1::circuit::chip::blake3::constraints {

namespace blake3_air = holvex::circuit::chip::blake3::blake3_air;
using holvex::circuit::chip::blake3::trace_core::MSG_PERMUTATION;
using utils::evaluator::F;

inline constexpr std::size_t OWN_CONSTRAINTS = 88;
inline constexpr std::size_t TOTAL_CONSTRAINTS =
    OWN_CONSTRAINTS + blake3_air::TRANSITION_CONSTRAINTS + blake3_air::INIT_STATE_CONSTRAINTS;
inline constexpr std::size_t FIRST_COLUMN = lumra_layout::COL_BLAKE3;
inline constexpr std::size_t END_COLUMN = 1187;
inline constexpr std::size_t COL_IS_FIRST_ROW = 20;
inline constexpr std::size_t COL_ROUND_MSG = 98;

// `frame` gives the local row, the next row and the 40 public inputs; `view`
// stands at column 73 and is left at 1187; `bytes` are the input chip's eight
// message bytes. Returns the eight output words.
template <class E, class Frame, class V = typename E::Value>
std::array<V, 8> eval_constraints(E& ev, const Frame& frame, utils::row_view::RowView<const V>& view,
                                  const Blake3ControlFields<V>& ctl, std::span<const V> bytes) {
    blake3_air::detail::require_len(bytes.size(), 8);
    const auto local = frame.get_local_values();
    const auto next = frame.get_next_values();
    const auto pi = frame.get_public_inputs();

    const auto small = ev.small_constants();
    const V c256 = ev.constant(F(256));
    const V one = small[1];

    const std::span<const V> m = view.consume_n(16);
    view.consume();  // cv_address: read through the next row and the lookups only
    const std::span<const V> in = view.consume_n(8);
    const std::span<const V> jackpot = std::span<const V>(local).subspan(lumra_layout::COL_JACKPOT_WORDS, 16);

    for (std::size_t j = 0; j < 14; ++j) ev.constraint_eq(next[FIRST_COLUMN + j], m[j + 2]);

    const V w0 = ev.polyval(bytes.first(4), c256);
    const V w1 = ev.polyval(bytes.subspan(4, 4), c256);
    const V from_bytes = ev.add(ctl.msg_from_matrix, ctl.msg_from_aux);
    ev.constraint_eq_if(from_bytes, m[14], w0);
    ev.constraint_eq_if(from_bytes, m[15], w1);
    for (std::size_t k = 0; k < 8; ++k) ev.constraint_eq_if(ctl.input_cv_in_msg, m[8 + k], in[k]);
    for (std::size_t k = 0; k < 16; ++k) ev.constraint_eq_if(ctl.msg_from_jackpot, m[k], jackpot[k]);

    const std::span<const V> d = view.consume_n(16);
    const V not_next_first = ev.sub(one, next[COL_IS_FIRST_ROW]);
    for (std::size_t i = 0; i < 16; ++i) {
        ev.constraint_eq_if(not_next_first, d[MSG_PERMUTATION[i]], next[COL_ROUND_MSG + i]);
    }
    for (std::size_t i = 0; i < 16; ++i) ev.constraint_eq_if(ctl.is_last_row, d[MSG_PERMUTATION[i]], m[i]);

    const std::span<const V> k = view.consume_n(8);
    const V no_key = ev.sub(ev.sub(one, ctl.use_job_key), ctl.use_jackpot_key);
    const std::array<V, 3> select = {no_key, ctl.use_job_key, ctl.use_jackpot_key};
    for (std::size_t i = 0; i < 8; ++i) {
        const std::array<V, 3> sources = {in[i], pi[lumra_layout::PI_JOB_KEY + i], pi[lumra_layout::PI_JACKPOT_KEY + i]};
        ev.constraint_eq(k[i], ev.inner_product(std::span<const V>(select), std::span<const V>(sources)));
    }

    const auto round = blake3_air::blake3_eval_transition_constraints(
        ev, view, d,
        std::span<const V>(next).subspan(lumra_layout::COL_BLAKE3_STATE, 4 * utils::row_view::BLAKE3_STATE_COLUMNS),
        next[COL_IS_FIRST_ROW]);
    blake3_air::verify_init_state(ev, round.group0, ctl.is_first_row, k, next[lumra_layout::COL_CV_ADDRESS]);

    const std::span<const V> out = view.consume_n(8);
    for (std::size_t i = 0; i < 8; ++i) ev.constraint_eq(out[i], round.out[i]);
    view.consume();  // RAM-B multiplicity
    return round.out;
}

}  // namespace holvex::v1::circuit::chip::blake3::constraints
