// The version-1 BLAKE3 chip's twelve control flags (columns 14..25), one
// column each; the message source is chosen by separate flags.
#pragma once

#include "holvex/v1/circuit/utils/row_view.hpp"

namespace holvex::v1::circuit::chip::blake3 {

// One value per control column; V is the evaluator's or the trace's value type.
template <class V>
struct Blake3ControlFields {
    V use_job_key;
    // The constraints treat use_job_key and use_jackpot_key as a three-way choice: with both zero,
    // the initial chaining value comes from the fetched value IN.
    V use_jackpot_key;
    V out_hash_a;
    V out_hash_b;
    V out_jackpot_hash;
    V read_input_cv;
    V is_first_row;
    V is_last_row;
    V msg_from_matrix;
    V msg_from_jackpot;
    // The constraints add msg_from_matrix and msg_from_aux, so either flag binds message words 14
    // and 15 to the row's input bytes.
    V msg_from_aux;
    V input_cv_in_msg;

    static constexpr std::size_t COLUMNS = 12;

    // Reads twelve consecutive columns and leaves the view just past them; the order of reads must
    // match to_array and the column layout, or two flags would swap.
    static Blake3ControlFields consume_fields(utils::row_view::RowView<const V>& view) {
        Blake3ControlFields f;
        f.use_job_key = view.consume();
        f.use_jackpot_key = view.consume();
        f.out_hash_a = view.consume();
        f.out_hash_b = view.consume();
        f.out_jackpot_hash = view.consume();
        f.read_input_cv = view.consume();
        f.is_first_row = view.consume();
        f.is_last_row = view.consume();
        f.msg_from_matrix = view.consume();
        f.msg_from_jackpot = view.consume();
        f.msg_from_aux = view.consume();
        f.input_cv_in_msg = view.consume();
        return f;
    }

    // In column order.
    std::array<V, COLUMNS> to_array() const {
        return {use_job_key,   use_jackpot_key, out_hash_a,      out_hash_b,       out_jackpot_hash, read_input_cv,
                is_first_row,  is_last_row,     msg_from_matrix, msg_from_jackpot, msg_from_aux,     input_cv_in_msg};
    }
};

}  // namespace holvex::v1::circuit::chip::blake3
