/*
 * Fills one row's input-chip columns. It picks a 64-bit message word according to the row record's
 * message source: a matrix strip, routing data, or an external chaining value or message. It then
 * writes the signed matrix bytes, the message bytes, the noise digits and the packed sums through
 * the row cursor, in column order. Only matrix rows carry a nonzero matrix word, and on those rows
 * the message word is that same word. Out-of-range lists, strips or offsets panic with a bounds
 * message.
 */
#include "holvex/circuit/chip/input/trace.hpp"

#include "holvex/circuit/lumra_preprocess.hpp"
#include "holvex/circuit/utils/trace_utils.hpp"
#include "platform/panic.hpp"

namespace holvex::circuit::chip::input::trace {
namespace {

using F = trovek::field::GoldilocksField;
using blake3::logic::MsgSource;
using utils::trace_utils::from_signed;

[[noreturn]] void out_of_bounds(std::size_t index, std::size_t len) {
    platform::panicf("index out of bounds: the len is {} but the index is {}", len, index);
}

// Little-endian read of eight bytes. A short buffer reports offset + 7, the last index the read
// would touch.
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

std::uint64_t matrix_word(const lumra_noise::MMSlice& strips, std::uint64_t strip, std::uint64_t offset,
                          std::uint64_t matrix) {
    // The low bit of `matrix` selects the strip list: odd selects bt, even selects a.
    const auto& list = (matrix & 1) ? strips.bt : strips.a;
    return le_u64(item(list, strip), offset);
}

std::uint64_t external_word(const AuxData& aux, std::uint64_t part, bool is_cv, std::uint64_t index) {
    if (is_cv) {
        if (part >= 4) out_of_bounds(8 * part + 7, 32);
        return le_u64(item(aux.cvs, index), 8 * part);
    }
    if (part >= 8) out_of_bounds(8 * part + 7, 64);
    return le_u64(item(aux.msgs, index), 8 * part);
}

void write_words(utils::row_view::RowView<F>& view, std::uint64_t matrix_word, std::uint64_t message_word) {
    const std::uint64_t c = matrix_word;
    const std::uint64_t w = message_word;
    std::array<std::int64_t, 8> b{};
    for (std::size_t j = 0; j < 8; ++j) {
        // Each byte is reinterpreted as an int8, so 0xFF is stored as -1. The eight values are
        // kept for the packed sums below.
        b[j] = static_cast<std::int8_t>(static_cast<std::uint8_t>(c >> (8 * j)));
        view.write(from_signed(b[j]));
    }
    for (std::size_t j = 0; j < 8; ++j) view.write(F((w >> (8 * j)) & 0xFF));
    // The preprocessed noise word is already in the row, so it is read and skipped rather than
    // written. This step must come after the 16 byte columns so the cursor sits on that word. It
    // is then split into eight base-129 digits.
    const std::int64_t noise = utils::trace_utils::to_signed(view.consume());
    const auto d = utils::trace_utils::i64_unpack_base(noise, 129, 8);
    for (const std::int64_t digit : d) view.write(from_signed(digit));
    for (std::size_t half = 0; half < 2; ++half) {
        std::int64_t sum = 0;
        // Horner order runs from the most significant byte down. With b0 + d0 = 5, b1 + d1 = -2
        // and the rest 0, the sum goes 0, 0, -2, -2 * 256 + 5 = -507.
        for (std::size_t j = 4; j-- > 0;) sum = sum * 256 + b[4 * half + j] + d[4 * half + j];
        view.write(from_signed(sum));
    }
    view.consume();  // multiplicity, written by trace generation
}

void fill_row_trace(std::size_t row_index, utils::row_view::RowView<F>& view, const lumra_noise::MMSlice& strips,
                    const AuxData& aux, std::span<const blake3::logic::BlakeRoundLogic> blake_rows) {
    const auto& rec = item(blake_rows, row_index);
    std::uint64_t c = 0;
    // Only matrix rows read a matrix word; every other row writes zero matrix bytes.
    if (rec.msg_source == MsgSource::MatrixBytes) c = matrix_word(strips, rec.p1, rec.p2, rec.p3);
    std::uint64_t w = 0;
    switch (rec.msg_source) {
        case MsgSource::MatrixBytes:
            w = c;
            break;
        case MsgSource::RoutingData:
            w = lumra_preprocess::read_routing_dword(strips, rec.p1, rec.p2);
            break;
        case MsgSource::ExternalBytes:
            w = external_word(aux, rec.p1, rec.p2 == 1, rec.p3);
            break;
        // ChildCv, JackpotWords and NoMessage rows leave w at zero, so their message-byte columns
        // are all zero.
        default:
            break;
    }
    write_words(view, c, w);
}

}  // namespace holvex::circuit::chip::input::trace
