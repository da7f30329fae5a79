// Compiler of the version-1 BLAKE3 program.
//
// A matrix of rows * k bytes is padded to L = whole chunks and hashed as
// BLAKE3's keyed tree: a range of more than one chunk splits at the largest
// power-of-two number of chunks below its length (mid = start +
// next_power_of_two(len) / 2), so descending from [0, L) visits exactly
// BLAKE3's parent nodes. A range is touched when the used bytes
// [v k, v k + rounded_common_dim) of some hot row v overlap it. Touched
// ranges split down to single chunks, compiled block by block; an untouched
// range of at least one chunk becomes one external chaining value. The
// program therefore grows with the hot rows, not with the matrix.
//
// Hot rows are u32 and k is at most 2^32 here, so v k + rounded_common_dim
// fits in 64 bits; the padded length of a u32-by-u32 matrix does too.
#include "holvex/v1/circuit/chip/blake3/program.hpp"

#include <algorithm>
#include <bit>

#include "lumra_blake3/compress.hpp"
#include "platform/panic.hpp"

namespace holvex::v1::circuit::chip::blake3::program {
namespace {

namespace hasher = lumra_blake3::hasher;

constexpr std::uint64_t CHUNK = lumra_blake3::CHUNK_LEN;
constexpr std::uint64_t BLOCK = lumra_blake3::BLOCK_LEN;

[[noreturn]] void unreachable() { platform::panic("internal error: entered unreachable code"); }

std::uint64_t checked_mul(std::uint64_t a, std::uint64_t b) {
    std::uint64_t r;
    if (__builtin_mul_overflow(a, b, &r)) platform::panicf("size overflow: {} * {}", a, b);
    return r;
}

std::uint64_t padded_len(std::uint64_t rows, std::uint64_t row_len) {
    const std::uint64_t bytes = checked_mul(rows, row_len);
    if (bytes > UINT64_MAX - (CHUNK - 1)) platform::panicf("size overflow: padding {} bytes", bytes);
    return (bytes + CHUNK - 1) / CHUNK * CHUNK;
}

Blake3Tweak tweak_for(std::uint64_t counter, std::uint32_t block_len, std::uint32_t flags) {
    return Blake3Tweak{.counter_low = static_cast<std::uint32_t>(counter),
                       .block_len = block_len,
                       .flags = flags,
                       .counter_high = static_cast<std::uint16_t>(counter >> 32)};
}

// The hot rows of one matrix sorted by (row, list position), for the two
// questions the compiler asks: does any hot row touch a range, and which hot
// row (the first in list order) holds a block.
class HotRows {
public:
    HotRows(std::span<const std::uint32_t> rows, std::uint64_t row_len, std::uint64_t used_len)
        : row_len_(row_len), used_len_(used_len) {
        if (row_len_ > UINT32_MAX || used_len_ > row_len_) {
            platform::panicf("row length {} with {} used bytes is outside the compiler's range", row_len_, used_len_);
        }
        sorted_.reserve(rows.size());
        for (std::size_t i = 0; i < rows.size(); ++i) sorted_.push_back({rows[i], i});
        std::sort(sorted_.begin(), sorted_.end());
    }

    bool touches(std::uint64_t start, std::uint64_t end) const {
        // Used-byte ends v k + used_len grow with v: find the first ending after start.
        const auto it = std::partition_point(sorted_.begin(), sorted_.end(),
                                             [&](const Entry& e) { return e.row * row_len_ + used_len_ <= start; });
        return it != sorted_.end() && it->row * row_len_ < end;
    }

    // List position of the first hot row whose used bytes contain byte b.
    // Only row b / k can: used_len <= k, so the used ranges are disjoint.
    std::optional<std::uint64_t> holder(std::uint64_t b) const {
        if (row_len_ == 0) return std::nullopt;
        const std::uint64_t v = b / row_len_;
        if (b - v * row_len_ >= used_len_) return std::nullopt;
        const auto it = std::lower_bound(sorted_.begin(), sorted_.end(), Entry{v, 0});
        if (it == sorted_.end() || it->row != v) return std::nullopt;
        return it->position;
    }

    std::uint64_t row_len() const { return row_len_; }

private:
    struct Entry {
        std::uint64_t row;
        std::uint64_t position;
        friend auto operator<=>(const Entry&, const Entry&) = default;
    };
    std::vector<Entry> sorted_;
    std::uint64_t row_len_;
    std::uint64_t used_len_;
};

struct Output {
    std::vector<BlakeInstruction>& instructions;
    std::vector<AuxiliaryMsgLocation>& msg_locations;
    std::vector<AuxiliaryCvLocation>& cv_locations;
};

ChildRef compile_range(std::uint64_t start, std::uint64_t end, std::uint64_t total, const HotRows& hot,
                       std::uint8_t matrix, const Output& out) {
    const bool whole = start == 0 && end == total;
    const std::uint32_t root = whole ? hasher::ROOT : 0;
    const std::uint64_t len = end - start;
    const bool touched = hot.touches(start, end);

    if (touched && len > CHUNK) {
        const std::uint64_t mid = start + std::bit_ceil(len) / 2;
        const ChildRef left = compile_range(start, mid, total, hot, matrix, out);
        const ChildRef right = compile_range(mid, end, total, hot, matrix, out);
        out.instructions.push_back(BlakeInstruction{
            .message = ParentMessage{.left = left, .right = right},
            .tweak = tweak_for(0, BLOCK, hasher::PARENT | hasher::KEYED_HASH | root),
            .cv_key = true,
        });
        return ChildRef{ChildRef::Kind::Instruction, out.instructions.size() - 1};
    }
    if (!touched && len >= CHUNK) {
        out.cv_locations.push_back(AuxiliaryCvLocation{.start = start, .end = end, .matrix = matrix});
        return ChildRef{ChildRef::Kind::ExternalCv, out.cv_locations.size() - 1};
    }

    // A touched chunk (or a range below one chunk): one compression per block.
    if (start >= end) unreachable();
    const std::uint64_t counter = start / CHUNK;
    for (std::uint64_t b = start; b < end; b += BLOCK) {
        const std::uint64_t block_len = std::min(BLOCK, end - b);
        const bool first = b == start;
        const bool last = b + block_len == end;
        std::uint32_t flags = hasher::KEYED_HASH;
        if (first) flags |= hasher::CHUNK_START;
        if (last) flags |= hasher::CHUNK_END | root;

        BlakeInstruction ins;
        if (const auto position = hot.holder(b)) {
            const std::uint64_t offset = b - b / hot.row_len() * hot.row_len();
            MatrixMessage msg;
            for (std::uint64_t j = 0; j < 8; ++j) msg.locations[j] = {*position, offset + 8 * j, matrix};
            ins.message = msg;
        } else {
            out.msg_locations.push_back(AuxiliaryMsgLocation{.start = b, .matrix = matrix});
            ins.message = ExternalMessage{.index = out.msg_locations.size() - 1};
        }
        ins.tweak = tweak_for(counter, static_cast<std::uint32_t>(block_len), flags);
        ins.cv_key = first;
        out.instructions.push_back(std::move(ins));
    }
    return ChildRef{ChildRef::Kind::Instruction, out.instructions.size() - 1};
}

// Compiles one matrix tree and returns the index of its root instruction.
std::uint64_t compile_matrix(std::uint64_t rows, std::uint64_t k, std::span<const std::uint32_t> hot_rows,
                             std::uint64_t rounded, std::uint8_t matrix, const Output& out) {
    const ChildRef root = recursive_compilation(0, padded_len(rows, k), rows, k, hot_rows, rounded, matrix,
                                                out.instructions, out.msg_locations, out.cv_locations);
    if (root.kind != ChildRef::Kind::Instruction) unreachable();
    return root.index;
}

}  // namespace

ChildRef recursive_compilation(std::uint64_t start, std::uint64_t end, std::uint64_t rows, std::uint64_t row_len,
                               std::span<const std::uint32_t> hot_rows, std::uint64_t rounded_common_dim,
                               std::uint8_t matrix, std::vector<BlakeInstruction>& instructions,
                               std::vector<AuxiliaryMsgLocation>& msg_locations,
                               std::vector<AuxiliaryCvLocation>& cv_locations) {
    const std::uint64_t total = padded_len(rows, row_len);
    LUMRA_ASSERT(start <= end && end <= total);
    const HotRows hot(hot_rows, row_len, rounded_common_dim);
    return compile_range(start, end, total, hot, matrix, Output{instructions, msg_locations, cv_locations});
}

CompiledBlakeProgram compile_program(const ProgramShape& shape) {
    if (shape.rank == 0) platform::panic("attempt to calculate the remainder with a divisor of zero");
    const std::uint64_t rounded = shape.k - shape.k % shape.rank;

    CompiledBlakeProgram compiled;
    BlakeProgram& program = compiled.program;
    const Output out{program.instructions, compiled.msg_locations, compiled.cv_locations};
    const std::uint64_t root_a = compile_matrix(shape.m, shape.k, shape.hot_rows, rounded, 0, out);
    program.instructions[root_a].is_hash_a = true;
    const std::uint64_t root_b = compile_matrix(shape.n, shape.k, shape.hot_cols, rounded, 1, out);
    program.instructions[root_b].is_hash_b = true;

    program.h = shape.hot_rows.size();
    program.w = shape.hot_cols.size();
    program.rounded_common_dim = rounded;
    program.num_external_msgs = compiled.msg_locations.size();
    program.num_external_cvs = compiled.cv_locations.size();
    return compiled;
}

std::array<BlakeRoundLogic, 8> BlakeInstruction::emit_instruction_rounds(std::span<const std::uint64_t> last_rows,
                                                                         std::optional<std::uint64_t> c0) const {
    using logic::BlakeRowInput;
    std::array<BlakeRoundLogic, 8> rows{};
    for (std::size_t r = 0; r < 8; ++r) rows[r].round = r + 1;
    rows[0].tweak = tweak;
    rows[0].cv_lookup_row = c0;
    rows[7].is_hash_a = is_hash_a;
    rows[7].is_hash_b = is_hash_b;

    auto last_row_of = [&](std::uint64_t j) {
        if (j >= last_rows.size()) {
            platform::panicf("index out of bounds: the len is {} but the index is {}", last_rows.size(), j);
        }
        return last_rows[j];
    };
    // One half of a parent's message: rows first .. first + 3.
    auto emit_child = [&](const ChildRef& child, std::size_t first, bool left) {
        if (child.kind == ChildRef::Kind::ExternalCv) {
            for (std::size_t q = 0; q < 4; ++q) rows[first + q].input = BlakeRowInput::external(q, true, child.index);
            return;
        }
        const std::uint64_t row = last_row_of(child.index);
        rows[first + 3].input = BlakeRowInput::child_cv(row, left);
        rows[first + 3].cv_lookup_row = row;
    };

    if (const auto* m = std::get_if<MatrixMessage>(&message)) {
        for (std::size_t r = 0; r < 8; ++r) {
            const DwordLocation& d = m->locations[r];
            rows[r].input = BlakeRowInput::matrix_dword(d.strip, d.offset, d.matrix);
        }
    } else if (const auto* m = std::get_if<ExternalMessage>(&message)) {
        for (std::size_t r = 0; r < 8; ++r) rows[r].input = BlakeRowInput::external(r, false, m->index);
    } else {
        const auto& p = std::get<ParentMessage>(message);
        emit_child(p.left, 0, true);
        emit_child(p.right, 4, false);
    }
    return rows;
}

}  // namespace holvex::v1::circuit::chip::blake3::program
