// The jackpot chip's per-row control record (control columns 28..41).
#pragma once

#include <array>

#include "holvex/circuit/utils/row_view.hpp"

namespace holvex::circuit::chip::jackpot::logic {

// Stored eight-group first; consumed singles first (columns 28..33, then the
// group at 34..41).
template <class V>
struct JackpotControlFields {
    // Two-hot code of the index word + 16 * (op is not Start).
    std::array<V, 8> code;
    V start;
    V xor_op;
    V unrotate;
    // Two-bit code of store_rotation: (1, 0) for 0, (1, 1) for 1, (0, 1) for 2.
    std::array<V, 2> rotation;
    V is_end;

    static JackpotControlFields consume_fields(utils::row_view::RowView<const V>& view) {
        JackpotControlFields f;
        f.start = view.consume();
        f.xor_op = view.consume();
        f.unrotate = view.consume();
        f.rotation[0] = view.consume();
        f.rotation[1] = view.consume();
        f.is_end = view.consume();
        const auto code = view.consume_n(8);
        for (std::size_t i = 0; i < 8; ++i) f.code[i] = code[i];
        return f;
    }
};

}  // namespace holvex::circuit::chip::jackpot::logic
