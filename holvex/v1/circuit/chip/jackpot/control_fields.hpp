// The version-1 jackpot chip's control flags (columns 26..40): seven single
// flags, then the eight-column selector code.
#pragma once

#include <array>

#include "holvex/v1/circuit/utils/row_view.hpp"

namespace holvex::v1::circuit::chip::jackpot {

template <class V>
struct JackpotControlFields {
    V is_load;
    V is_xor;
    V is_rotate;
    V form_plain;
    V form_rotr13;
    V form_rotr26;
    V is_segment_end;
    // Triangular code of word_index (load rows) or word_index + 16 (xor and
    // rotate rows).
    std::array<V, 8> selector;

    static JackpotControlFields consume_fields(utils::row_view::RowView<const V>& view) {
        JackpotControlFields f;
        f.is_load = view.consume();
        f.is_xor = view.consume();
        f.is_rotate = view.consume();
        f.form_plain = view.consume();
        f.form_rotr13 = view.consume();
        f.form_rotr26 = view.consume();
        f.is_segment_end = view.consume();
        const auto sel = view.consume_n(8);
        for (std::size_t i = 0; i < 8; ++i) f.selector[i] = sel[i];
        return f;
    }

    // In column order.
    std::array<V, 15> to_array() const {
        return {is_load,     is_xor,      is_rotate,   form_plain,  form_rotr13, form_rotr26, is_segment_end,
                selector[0], selector[1], selector[2], selector[3], selector[4], selector[5], selector[6],
                selector[7]};
    }
};

}  // namespace holvex::v1::circuit::chip::jackpot
