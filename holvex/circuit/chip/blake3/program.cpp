// Compiler of BLAKE3 compression programs.
//
// The committed string of rows * row_len bytes is padded to T = whole chunks
// and hashed as BLAKE3's keyed tree: a range of more than one chunk splits at
// the largest power-of-two number of chunks below its length, so descending
// from [0, T) with mid = start + next_power_of_two(len) / 2 visits exactly
// BLAKE3's parent nodes. A range is "touched" when the opened part
// [r * row_len, r * row_len + hot_len) of some hot row r overlaps it.
// Touched ranges are split until they are single chunks, which are recomputed
// block by block; untouched ranges become one external chaining value each.
// The program therefore grows with the opened rows, not with T.
//
// All sizes are computed with overflow checks: the dimensions come from a
// statement, and a product beyond 64 bits is an internal failure rather than
// a silently wrapped size.
#include "holvex/circuit/chip/blake3/program.hpp"

#include <algorithm>
#include <bit>

#include "lumra_blake3/compress.hpp"
#include "platform/panic.hpp"

namespace holvex::circuit::chip::blake3::program {
namespace {

namespace hasher = lumra_blake3::hasher;

constexpr std::size_t CHUNK = 1024;
constexpr std::size_t BLOCK = 64;

std::size_t checked_mul(std::size_t a, std::size_t b) {
    std::size_t r;
    if (__builtin_mul_overflow(a, b, &r)) platform::panicf("size overflow: {} * {}", a, b);
    return r;
}

std::size_t checked_add(std::size_t a, std::size_t b) {
    std::size_t r;
    if (__builtin_add_overflow(a, b, &r)) platform::panicf("size overflow: {} + {}", a, b);
    return r;
}

std::size_t round_up(std::size_t x, std::size_t multiple) {
    return checked_add(x, multiple - 1) / multiple * multiple;
}

std::size_t next_power_of_two(std::size_t x) {
    if (x > (std::size_t{1} << 63)) platform::panicf("size overflow: next power of two of {}", x);
    return std::bit_ceil(x);
}

// Index of the first hot row whose opened part ends after `start`
// (hot_rows.size() when there is none). A plain binary search over any
// order of rows: for unsorted input it returns some index, never UB.
std::size_t first_hot_ending_after(std::span<const std::uint32_t> hot_rows, std::size_t row_len,
                                   std::size_t hot_len, std::size_t start) {
    std::size_t lo = 0, hi = hot_rows.size();
    while (lo < hi) {
        const std::size_t mid = lo + (hi - lo) / 2;
        // row_len comes from the statement's k, so the product is checked.
        const std::size_t end = checked_add(checked_mul(hot_rows[mid], row_len), hot_len);
        if (end > start) {
            hi = mid;
        } else {
            lo = mid + 1;
        }
    }
    return lo;
}

// Position of `row` among the hot rows (the strip index), if present.
std::optional<std::size_t> hot_position(std::span<const std::uint32_t> hot_rows, std::size_t row) {
    std::size_t lo = 0, hi = hot_rows.size();
    while (lo < hi) {
        const std::size_t mid = lo + (hi - lo) / 2;
        if (hot_rows[mid] < row) {
            lo = mid + 1;
        } else {
            hi = mid;
        }
    }
    if (lo < hot_rows.size() && hot_rows[lo] == row) return lo;
    return std::nullopt;
}

[[noreturn]] void unreachable_run() { platform::panic("internal error: entered unreachable code"); }

// Index of the instruction that a run returns; a run must end in one.
std::size_t run_result(const ChildRef& ref) {
    if (ref.kind != ChildRef::Kind::Instruction) unreachable_run();
    return ref.index;
}

Blake3Tweak tweak_for(std::size_t counter, std::uint32_t block_len, std::uint32_t flags) {
    return Blake3Tweak{.counter_low = static_cast<std::uint32_t>(counter),
                       .block_len = block_len,
                       .flags = flags,
                       .counter_high = static_cast<std::uint16_t>(counter >> 32)};
}

}  // namespace

MessageKind BlakeInstruction::message_kind() const {
    struct Visitor {
        MessageKind operator()(const MatrixMessage& m) const {
            return m.pieces[0].matrix == 0 ? MessageKind::StripA : MessageKind::StripBt;
        }
        MessageKind operator()(const RoutingMessage&) const { return MessageKind::Routing; }
        MessageKind operator()(const ExternalMessage&) const { return MessageKind::External; }
        MessageKind operator()(const ParentMessage&) const { return MessageKind::Parent; }
    };
    return std::visit(Visitor{}, message);
}

ChildRef recursive_compilation(std::size_t start, std::size_t end, std::size_t rows, std::size_t row_len,
                               std::span<const std::uint32_t> hot_rows, std::size_t hot_len, ProofSource source,
                               bool routing, std::vector<BlakeInstruction>& instructions,
                               std::vector<AuxiliaryMsgLocation>& aux_msgs,
                               std::vector<AuxiliaryCvLocation>& aux_cvs) {
    if (row_len == 0) platform::panic("attempt to divide by zero");
    LUMRA_ASSERT(start <= end);
    const std::size_t total = round_up(checked_mul(rows, row_len), CHUNK);
    const std::uint32_t root = (start == 0 && end == total) ? hasher::ROOT : 0;

    const std::size_t first = first_hot_ending_after(hot_rows, row_len, hot_len, start);
    const bool touched = first < hot_rows.size() && checked_mul(hot_rows[first], row_len) < end;
    const std::size_t len = end - start;

    if (touched && len > CHUNK) {
        const std::size_t mid = start + next_power_of_two(len) / 2;
        const ChildRef left = recursive_compilation(start, mid, rows, row_len, hot_rows, hot_len, source, routing,
                                                    instructions, aux_msgs, aux_cvs);
        const ChildRef right = recursive_compilation(mid, end, rows, row_len, hot_rows, hot_len, source, routing,
                                                     instructions, aux_msgs, aux_cvs);
        instructions.push_back(BlakeInstruction{
            .message = ParentMessage{.left = left, .right = right},
            .tweak = tweak_for(0, BLOCK, hasher::PARENT | hasher::KEYED_HASH | root),
            .cv_key = true,
        });
        return ChildRef{ChildRef::Kind::Instruction, instructions.size() - 1};
    }
    if (!touched && len >= CHUNK) {
        aux_cvs.push_back(AuxiliaryCvLocation{.start = start, .end = end, .source = source});
        return ChildRef{ChildRef::Kind::ExternalCv, aux_cvs.size() - 1};
    }

    // A single chunk (at most 1024 bytes): one instruction per 64-byte block.
    const std::size_t counter = start / CHUNK;
    for (std::size_t p = start; p < end; p += BLOCK) {
        const std::size_t block_len = std::min(BLOCK, end - p);
        const std::size_t row = p / row_len;
        const std::size_t o = p % row_len;
        const std::optional<std::size_t> strip = o < hot_len ? hot_position(hot_rows, row) : std::nullopt;

        BlakeInstruction ins;
        if (strip && routing) {
            LUMRA_ASSERT(o == 0);
            ins.message = RoutingMessage{.strip = *strip};
        } else if (strip) {
            MatrixMessage msg;
            for (std::size_t j = 0; j < 8; ++j) {
                msg.pieces[j] = StripPiece{
                    .strip = *strip, .offset = o + 8 * j, .matrix = static_cast<std::uint8_t>(source)};
            }
            ins.message = msg;
        } else {
            aux_msgs.push_back(AuxiliaryMsgLocation{.offset = p, .source = source});
            ins.message = ExternalMessage{.index = aux_msgs.size() - 1};
        }
        const bool first_block = p == start;
        const bool last_block = p + BLOCK >= end;
        std::uint32_t flags = hasher::KEYED_HASH;
        if (first_block) flags |= hasher::CHUNK_START;
        if (last_block) flags |= hasher::CHUNK_END | root;
        ins.tweak = tweak_for(counter, static_cast<std::uint32_t>(block_len), flags);
        ins.cv_key = first_block;
        instructions.push_back(std::move(ins));
    }
    if (instructions.empty()) unreachable_run();
    return ChildRef{ChildRef::Kind::Instruction, instructions.size() - 1};
}

std::vector<std::uint32_t> routing_blake_hotspot_rows(std::uint32_t base, std::span<const std::uint32_t> rows) {
    std::vector<std::uint32_t> blocks;
    blocks.reserve(rows.size());
    for (const std::uint32_t r : rows) {
        // Summed in 64 bits: base + r may exceed 32 bits for statements that
        // have not passed the sanity checks yet; the block index always fits.
        blocks.push_back(static_cast<std::uint32_t>((std::uint64_t{base} + r) >> 4));
    }
    std::sort(blocks.begin(), blocks.end());
    blocks.erase(std::unique(blocks.begin(), blocks.end()), blocks.end());
    return blocks;
}

BlakeProgram BlakeProgram::compile(const ProgramLayout& layout) {
    if (layout.rank == 0) platform::panic("attempt to calculate the remainder with a divisor of zero");
    const std::size_t rounded_k = layout.k - layout.k % layout.rank;

    BlakeProgram program;
    std::vector<BlakeInstruction>& ins = program.instructions;

    // A: m rows of k bytes.
    {
        const std::size_t total = round_up(checked_mul(layout.m, layout.k), CHUNK);
        const ChildRef r = recursive_compilation(0, total, layout.m, layout.k, layout.a_hot_rows, rounded_k,
                                                 ProofSource::A, false, ins, program.aux_msg_locations,
                                                 program.aux_cv_locations);
        ins[run_result(r)].is_hash_a = true;
    }
    // B^T: num_experts * n rows of k bytes.
    {
        const std::size_t rows = checked_mul(layout.num_experts, layout.n);
        const std::size_t total = round_up(checked_mul(rows, layout.k), CHUNK);
        const ChildRef r = recursive_compilation(0, total, rows, layout.k, layout.b_hot_rows, rounded_k,
                                                 ProofSource::Bt, false, ins, program.aux_msg_locations,
                                                 program.aux_cv_locations);
        ins[run_result(r)].is_hash_b = true;
    }
    // Routing table: m * top_k entries of 4 bytes, 16 entries per block.
    if (layout.routing) {
        const std::size_t entries = checked_mul(layout.m, layout.routing->top_k);
        const std::size_t rows = round_up(entries, 16) / 16;
        const std::vector<std::uint32_t> hot_blocks =
            routing_blake_hotspot_rows(layout.routing->base, layout.routing->inner_rows);
        const std::size_t total = round_up(checked_mul(rows, BLOCK), CHUNK);
        const ChildRef r = recursive_compilation(0, total, rows, BLOCK, hot_blocks, BLOCK, ProofSource::Routing,
                                                 true, ins, program.aux_msg_locations, program.aux_cv_locations);
        ins[run_result(r)].is_hash_routing = true;
        program.num_routing_strips = hot_blocks.size();
    }

    program.num_a_strips = layout.num_a_strips;
    program.num_b_strips = layout.num_b_strips;
    program.strip_len = rounded_k;
    return program;
}

}  // namespace holvex::circuit::chip::blake3::program
