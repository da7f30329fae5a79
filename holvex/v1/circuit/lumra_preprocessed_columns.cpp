/*
 * Builds the four preprocessed trace columns from the public parameters and a row program, and
 * builds the program here when none is passed. Each row's control word packs that row's flags, a
 * selector pair and an id. Matrix-piece rows use their RAM address as the id and also get a noise
 * value read from the computed noise slices. Every other row uses x + i as its id. The
 * chaining-value column takes the row's lookup row, or else the previous row's packed tweak, and
 * the matmul column packs both operand addresses. The noise slices are returned along with the
 * columns.
 */
#include "holvex/v1/circuit/lumra_preprocessed_columns.hpp"

#include <array>

#include "holvex/v1/circuit/lumra_layout.hpp"
#include "holvex/v1/circuit/utils/trace_utils.hpp"
#include "platform/panic.hpp"
#include "platform/pool.hpp"

namespace holvex::v1::circuit::lumra_preprocess {
namespace {

using Tag = chip::blake3::logic::BlakeRowInput::Tag;

// Reads the A slices when p2 is even and the B^T slices when it is odd, then takes eight bytes
// starting at p1 of row p0. An index outside the slices panics instead of reading past them.
std::uint64_t noise_word(const lumra_noise::MMSlice& noise, const chip::blake3::logic::BlakeRowInput& in) {
    const auto& side = (in.p2 & 1) == 0 ? noise.a : noise.bt;
    if (in.p0 >= side.size()) platform::panicf("index out of bounds: the len is {} but the index is {}", side.size(), in.p0);
    const auto& row = side[in.p0];
    if (in.p1 + 8 > row.size()) {
        platform::panicf("range end index {} out of range for slice of length {}", in.p1 + 8, row.size());
    }
    // Combines the eight signed bytes as base-129 digits, with the byte at p1 + 7 as the most
    // significant. A lone 1 at p1 gives 1, and a lone 1 at p1 + 7 gives 129^7. The magnitude stays
    // below 129^8, which fits in int64.
    std::int64_t v = 0;
    for (std::size_t j = 8; j-- > 0;) v = v * 129 + static_cast<std::int8_t>(row[in.p1 + j]);
    return utils::trace_utils::from_signed(v).canonical();
}

}  // namespace

// Places counter_low at bit 0, counter_high at bit 32, the low byte of flags at bit 48 and the low
// byte of block_len at bit 56, and adds the pieces together.
std::uint64_t packed_tweak(const chip::blake3::logic::Blake3Tweak& t) {
    return std::uint64_t{t.counter_low} + (std::uint64_t{t.counter_high} << 32) + (std::uint64_t{t.flags & 0xFF} << 48) +
           (std::uint64_t{t.block_len & 0xFF} << 56);
}

// Strips 2q and 2q + 1 share a block of 2d addresses starting at 2q·d. Inside that block, piece
// offset/8 sits at 2(offset/8) plus the strip's parity, and B^T addresses are shifted past the h·d
// addresses of A. Example with d = 4 and h = 2: strip 3, offset 16, matrix 1 gives 8 + 8 + 4 + 1 =
// 21.
std::uint64_t matrix_address(std::uint64_t strip, std::uint64_t offset, std::uint8_t matrix, std::uint64_t d,
                             std::uint64_t h) {
    const std::uint64_t base = (matrix & 1) != 0 ? h * d : 0;
    return base + (strip - strip % 2) * d + 2 * (offset / 8) + strip % 2;
}

std::uint64_t control_word(const lumra_program::RowLogic& row, std::uint64_t id) {
    const auto& b = row.blake;
    const auto& j = row.jackpot;
    const Tag tag = b.input.tag;
    // Flags fill bits 0 to 20 in array order. The third flag is set when the chaining value is
    // neither the jackpot key nor a lookup, and it is also set on ChildCv rows that have a lookup
    // row.
    const std::array<bool, 21> flags = {
        row.matmul.reset,
        row.matmul.lhs.matrix != holvex::circuit::chip::matmul::logic::MatmulOperand::NONE,
        !b.jackpot_key_cv && (!b.cv_lookup_row.has_value() || tag == Tag::ChildCv),
        b.jackpot_key_cv,
        b.is_hash_a,
        b.is_hash_b,
        b.is_jackpot_hash,
        b.cv_lookup_row.has_value(),
        b.round == 1,
        b.round == 8,
        tag == Tag::MatrixDword,
        tag == Tag::JackpotMessage,
        tag == Tag::External,
        tag == Tag::ChildCv,
        j.step == 0,
        j.step == 1,
        j.step == 2,
        j.word_form == 0,
        j.word_form == 1,
        j.word_form == 2,
        j.segment_end,
    };
    std::uint64_t word = 0;
    for (std::size_t i = 0; i < flags.size(); ++i) word |= std::uint64_t{flags[i]} << i;
    // Word indices from steps 1 and 2 are shifted up by 16, so step 0 selects different code
    // positions than the later steps.
    const std::uint64_t v = j.word_index + (j.step != 0 ? 16 : 0);
    const auto code = utils::trace_utils::triangular_code(v);
    // The two code positions are set as one-hot bits from bit 21. When code.i equals code.j, only
    // one bit ends up set.
    word |= std::uint64_t{1} << (21 + code.i);
    word |= std::uint64_t{1} << (21 + code.j);
    // The id is added above NUM_FLAGS, so the flag and selector bits must all lie below that
    // shift.
    return word + (id << lumra_layout::NUM_FLAGS);
}

platform::Result<std::pair<PreprocessedColumns, lumra_noise::MMSlice>> generate_preprocessed(
    const api::proof_utils::CompiledPublicParams& params, std::optional<std::span<const lumra_program::RowLogic>> rows) {
    std::vector<lumra_program::RowLogic> own;
    // When no rows are passed, the program is built into own, which has to outlive the span taken
    // over it.
    if (!rows) {
        auto built = lumra_program::structure_proof(params);
        if (!built) return std::unexpected(built.error());
        own = std::move(*built);
        rows = std::span<const lumra_program::RowLogic>(own);
    }
    const auto program = *rows;
    auto noise = lumra_noise::compute_noise(params);
    // d counts the 8-byte pieces per strip. x = d(h + w) lies past the A and B^T address ranges,
    // so the ids of non-piece rows start above them.
    const std::uint64_t d = params.program.rounded_common_dim / 8;
    const std::uint64_t x = d * (params.h + params.w);
    const std::size_t n = program.size();
    PreprocessedColumns cols = {{lumra_layout::COL_CONTROL, std::vector<std::uint64_t>(n)},
                                {lumra_layout::COL_NOISE, std::vector<std::uint64_t>(n)},
                                {lumra_layout::COL_CV_ADDRESS, std::vector<std::uint64_t>(n)},
                                {lumra_layout::COL_MATMUL, std::vector<std::uint64_t>(n)}};
    // Each task writes only index i of every column, so the rows can be filled in parallel.
    platform::pool::for_each_index(n, [&](std::size_t i) {
        const auto& row = program[i];
        // prev wraps around, so row 0 reads the tweak of the last row.
        const auto& prev = program[(i + n - 1) % n];
        const auto& in = row.blake.input;
        const bool piece = in.tag == Tag::MatrixDword;
        const std::uint64_t id =
            piece ? matrix_address(in.p0, in.p1, static_cast<std::uint8_t>(in.p2), d, params.h) : x + i;
        cols[0].second[i] = control_word(row, id);
        cols[1].second[i] = piece ? noise_word(noise, in) : 0;
        // The lookup row takes priority. Otherwise a tweak on the previous row is packed, and
        // NO_TWEAK_WORD is used when neither is present.
        cols[2].second[i] = row.blake.cv_lookup_row ? *row.blake.cv_lookup_row
                            : prev.blake.tweak      ? packed_tweak(*prev.blake.tweak)
                                                    : NO_TWEAK_WORD;
        const auto side = [&](const holvex::circuit::chip::matmul::logic::MatmulOperand& op) -> std::uint64_t {
            return op.present() ? matrix_address(op.strip, op.k_offset, op.matrix, d, params.h) : 0;
        };
        // The rhs address is shifted left by 26 bits, so the two halves stay apart only while each
        // address is below 2^26. An absent operand contributes 0.
        cols[3].second[i] = side(row.matmul.lhs) + (side(row.matmul.rhs) << 26);
    });
    return std::pair{std::move(cols), std::move(noise)};
}

}  // namespace holvex::v1::circuit::lumra_preprocess
