// The BLAKE3 chip's per-row control record and the decoding of its
// message-source bits.
//
// Fields 0..13 are the control flag columns 14..27 (unpacked from the
// preprocessed control word by the packed-control chip); fields 14 and 15 are
// the two 26-bit halves of the routing word, which that chip fills in.
//
// Message-source code (x0, x1, x2) and its indicators (degree 2):
//   is_jackpot_msg = x1 (1 - x2)  the whole window is the jackpot words
//   is_byte_msg    = x0 + x1 x2   two new words from the row's message bytes
//   is_cv_msg      = x2 (1 - x1)  window words 8..15 are the imported CV
// Codes in use: (1,0,0) matrix bytes, (0,1,1) routing or external bytes,
// (0,0,1) child CV, (0,1,0) jackpot words, (0,0,0) nothing.
#pragma once

#include <array>

#include "holvex/circuit/utils/row_view.hpp"

namespace holvex::circuit::chip::blake3::logic {

template <class V>
struct Blake3ControlFields {
    V use_job_key;
    V use_jackpot_key;
    V is_hash_a;
    V is_hash_b;
    V is_hash_routing;
    V is_jackpot_hash;
    V import_cv;
    V is_first_round;
    V is_last_round;
    std::array<V, 3> is_msg_bits;
    V check_routing_lo;
    V check_routing_hi;
    V routing_lo;
    V routing_hi;

    // Nine single columns, a group of three, two single columns (14 in all);
    // the routing halves start as copies of the two check flags.
    static Blake3ControlFields consume_fields(utils::row_view::RowView<const V>& view) {
        Blake3ControlFields f;
        f.use_job_key = view.consume();
        f.use_jackpot_key = view.consume();
        f.is_hash_a = view.consume();
        f.is_hash_b = view.consume();
        f.is_hash_routing = view.consume();
        f.is_jackpot_hash = view.consume();
        f.import_cv = view.consume();
        f.is_first_round = view.consume();
        f.is_last_round = view.consume();
        const auto bits = view.consume_n(3);
        f.is_msg_bits = {bits[0], bits[1], bits[2]};
        f.check_routing_lo = view.consume();
        f.check_routing_hi = view.consume();
        f.routing_lo = f.check_routing_lo;
        f.routing_hi = f.check_routing_hi;
        return f;
    }
};

template <class V>
struct MsgIndicators {
    V is_jackpot_msg;
    V is_byte_msg;
    V is_cv_msg;
};

template <class E, class V = typename E::Value>
MsgIndicators<V> decode_is_msg_bits(E& ev, const V& one, const std::array<V, 3>& x) {
    const V not_x1 = ev.sub(one, x[1]);
    const V not_x2 = ev.sub(one, x[2]);
    const V jackpot = ev.mul(not_x2, x[1]);
    const V x1x2 = ev.mul(x[1], x[2]);
    const V byte = ev.add(x[0], x1x2);
    const V cv = ev.mul(x[2], not_x1);
    return {jackpot, byte, cv};
}

}  // namespace holvex::circuit::chip::blake3::logic
