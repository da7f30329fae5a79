/*
 * Fills one input-chip row from that row's BLAKE3 input record: a MatrixDword record reads its
 * 8-byte piece from the strips and uses it as both matrix and message word, an External record
 * reads only the message word from the auxiliary data, and every other tag passes zero for both
 * words.
 */
#include "holvex/v1/circuit/chip/input/trace.hpp"

#include "platform/panic.hpp"

namespace holvex::v1::circuit::chip::input::trace {

void fill_row_trace(std::size_t row_index, utils::row_view::RowView<trovek::field::GoldilocksField>& writer,
                    const lumra_noise::MMSlice& strips, const AuxData& aux,
                    std::span<const blake3::logic::BlakeRoundLogic> blake_rows) {
    namespace shared = holvex::circuit::chip::input::trace;
    using Tag = blake3::logic::BlakeRowInput::Tag;
    // Checked before indexing so a short record list fails as a bounds panic.
    if (row_index >= blake_rows.size()) {
        platform::panicf("index out of bounds: the len is {} but the index is {}", blake_rows.size(), row_index);
    }
    const auto& in = blake_rows[row_index].input;
    std::uint64_t matrix_word = 0;
    std::uint64_t message_word = 0;
    if (in.tag == Tag::MatrixDword) {
        matrix_word = shared::matrix_word(strips, in.p0, in.p1, in.p2);
        message_word = matrix_word;
    } else if (in.tag == Tag::External) {
        message_word = shared::external_word(aux, in.p0, in.p1 == 1, in.p2);
    }
    shared::write_words(writer, matrix_word, message_word);
}

}  // namespace holvex::v1::circuit::chip::input::trace
