#include "holvex/v1/circuit/chip/input/trace.hpp"

#include "platform/panic.hpp"

namespace holvex::v1::circuit::chip::input::trace {
namespace {

using Tag = blake3::logic::BlakeRowInput::Tag;

[[noreturn]] void out_of_bounds(std::size_t index, std::size_t len) {
    platform::panicf("index out of bounds: the len is {} but the index is {}", len, index);
}

template <class Bytes>
std::uint64_t le_u64(const Bytes& bytes, std::size_t offset) {
    if (offset + 8 > bytes.size()) out_of_bounds(offset + 7, bytes.size());
    std::uint64_t v = 0;
    for (std::size_t j = 0; j < 8; ++j) v |= std::uint64_t{static_cast<std::uint8_t>(bytes[offset + j])} << (8 * j);
    return v;
}

template <class List>
const auto& item(const List& list, std::size_t i) {
    if (i >= list.size()) out_of_bounds(i, list.size());
    return list[i];
}

}  // namespace

void fill_row_trace(std::size_t row_index, utils::row_view::RowView<trovek::field::GoldilocksField>& writer,
                    const lumra_noise::MMSlice& strips, const AuxData& aux,
                    std::span<const blake3::logic::BlakeRoundLogic> blake_rows) {
    const auto& in = item(blake_rows, row_index).input;
    std::uint64_t matrix_word = 0;
    std::uint64_t message_word = 0;
    if (in.tag == Tag::MatrixDword) {
        const auto& side = (in.p2 & 1) != 0 ? strips.bt : strips.a;
        matrix_word = le_u64(item(side, in.p0), in.p1);
        message_word = matrix_word;
    } else if (in.tag == Tag::External) {
        if (in.p1 == 1) {
            if (in.p0 >= 4) out_of_bounds(8 * in.p0 + 7, 32);
            message_word = le_u64(item(aux.cvs, in.p2), 8 * in.p0);
        } else {
            if (in.p0 >= 8) out_of_bounds(8 * in.p0 + 7, 64);
            message_word = le_u64(item(aux.msgs, in.p2), 8 * in.p0);
        }
    }
    holvex::circuit::chip::input::trace::write_words(writer, matrix_word, message_word);
}

}  // namespace holvex::v1::circuit::chip::input::trace
