// The five preprocessed columns of the mining STARK.
#include <algorithm>
#include <atomic>
#include <mutex>

#include "holvex/circuit/chip/blake3/program.hpp"
#include "holvex/circuit/lumra_preprocess.hpp"
#include "holvex/circuit/utils/trace_utils.hpp"
#include "platform/pool.hpp"

namespace holvex::circuit::lumra_preprocess {

using chip::blake3::logic::BlakeRoundLogic;
using chip::blake3::logic::MsgSource;
using chip::jackpot::logic::JackpotOp;
using chip::matmul::logic::MatmulOperand;
using F = trovek::field::GoldilocksField;

namespace {

// Column 11 adds the word id times 2^30 to the control and routing flags.
constexpr std::uint64_t ID_SHIFT = std::uint64_t{1} << 30;
// Column 1193 adds the rhs address times 2^26 to the lhs address.
constexpr std::uint64_t ADDR_SHIFT = std::uint64_t{1} << 26;
// Written into column 95 when the previous row has no tweak.
constexpr std::uint64_t NO_TWEAK = std::uint64_t{1} << 62;

std::uint64_t bit(unsigned b, bool on) { return std::uint64_t{on} << b; }

// Layout: counter_low from bit 0, counter_high added from bit 32, the low byte of flags at bit 48,
// and the low byte of block_len at bit 56.
std::uint64_t packed_tweak(const chip::blake3::blake3_compress::Blake3Tweak& t) {
    return std::uint64_t{t.counter_low} + (std::uint64_t{t.counter_high} << 32) +
           (std::uint64_t{t.flags & 0xFFu} << 48) + (std::uint64_t{t.block_len & 0xFFu} << 56);
}

// Encodes m by the two positions (i, j) that triangular_code gives for it, with one bit set for
// each.
std::uint64_t triangular_bits(std::uint64_t m) {
    const auto code = utils::trace_utils::triangular_code(m);
    return (std::uint64_t{1} << code.i) | (std::uint64_t{1} << code.j);
}

struct Context {
    const api::proof_utils::CompiledPublicParams& compiled;
    std::uint64_t words_per_strip;
    // First word id past the matrix words. For even h and w, A's ids lie below h·W and B^T's in
    // the next w·W, so non-matrix rows use base + row index without colliding.
    std::uint64_t base;
    std::vector<std::uint32_t> hot_blocks;
    const lumra_noise::MMSlice& noise;
};

std::uint64_t control_flags(const lumra_program::RowLogic& row) {
    const BlakeRoundLogic& b = row.blake;
    const auto src = b.msg_source;
    std::uint64_t w = bit(0, row.matmul.reset) | bit(1, row.matmul.lhs.present());
    // Bit 2 is set when the row uses no jackpot key and does not import a chaining value from a
    // source other than ChildCv.
    w |= bit(2, b.use_jackpot_key == 0 && !(b.import_cv != 0 && src != MsgSource::ChildCv));
    w |= bit(3, b.use_jackpot_key != 0) | bit(4, b.is_hash_a != 0) | bit(5, b.is_hash_b != 0) |
         bit(6, b.is_hash_routing != 0) | bit(7, b.is_jackpot_hash != 0) | bit(8, b.import_cv != 0) |
         bit(9, b.round == 1) | bit(10, b.round == 8) | bit(11, src == MsgSource::MatrixBytes);
    // Bits 12 and 13 together encode the source: both bits for RoutingData and ExternalBytes, only
    // bit 12 for JackpotWords, only bit 13 for ChildCv, and neither for the rest. MatrixBytes uses
    // bit 11.
    w |= bit(12, src == MsgSource::RoutingData || src == MsgSource::ExternalBytes || src == MsgSource::JackpotWords);
    w |= bit(13, src == MsgSource::RoutingData || src == MsgSource::ExternalBytes || src == MsgSource::ChildCv);
    const auto& jp = row.jackpot;
    w |= bit(16, jp.op == JackpotOp::Start) | bit(17, jp.op == JackpotOp::Xor) | bit(18, jp.op == JackpotOp::Unrotate);
    w |= triangular_bits(jp.store_rotation) << 19;
    w |= bit(21, jp.is_end);
    // Non-Start ops shift the word by 16, so their codes differ from those of Start rows.
    w |= triangular_bits(jp.word + (jp.op == JackpotOp::Start ? 0 : 16)) << 22;
    return w;
}

// Column 45 and the two routing flags (bits 14, 15) of column 11.
platform::Result<std::pair<std::uint64_t, std::uint64_t>> routing_word(const Context& ctx, const BlakeRoundLogic& b) {
    if (b.msg_source != MsgSource::RoutingData) return std::pair<std::uint64_t, std::uint64_t>{0, 0};
    if (!ctx.compiled.moe_hotspots) return platform::fail("RoutingData requires MoE params");
    if (ctx.hot_blocks.empty()) return platform::fail("RoutingData requires MoE hotspots");
    if (b.p1 >= ctx.hot_blocks.size()) return platform::failf("routing block {} outside the hot blocks", b.p1);
    const auto& moe = *ctx.compiled.moe_hotspots;
    const std::uint64_t q = moe.routing_base;
    // e is the routing entry of byte p2 of hot block p1, with four bytes per entry. For example,
    // hot block 3 and p2 = 8 give e = (192 + 8) / 4 = 50.
    const std::uint64_t e = (std::uint64_t{ctx.hot_blocks[b.p1]} * 64 + b.p2) / 4;
    const auto lookup = [&](std::uint64_t entry) -> std::optional<std::size_t> {
        if (entry < q) return std::nullopt;
        // This is a binary search, so inner_rows must be sorted ascending. The position of entry −
        // routing_base in that list selects the tile row.
        const auto it = std::lower_bound(moe.inner_rows.begin(), moe.inner_rows.end(), entry - q);
        if (it == moe.inner_rows.end() || *it != entry - q) return std::nullopt;
        return static_cast<std::size_t>(it - moe.inner_rows.begin());
    };
    std::uint64_t word = 0, flags = 0;
    // Entries e and e + 1 fill the low and high 26-bit halves of the word. Each entry that is
    // present also raises flag bit 14 or 15.
    for (unsigned half = 0; half < 2; ++half) {
        const auto j = lookup(e + half);
        if (!j) continue;
        if (*j >= ctx.compiled.a_rows.size()) return platform::failf("inner index {} outside the tile rows", *j);
        word += std::uint64_t{ctx.compiled.a_rows[*j]} << (26 * half);
        flags |= std::uint64_t{1} << (14 + half);
    }
    return std::pair{word, flags};
}

platform::Result<F> packed_noise(const Context& ctx, const BlakeRoundLogic& b) {
    // Only MatrixBytes rows of A (p3 = 0) or B^T (p3 = 1) carry noise; every other row gets zero.
    if (b.msg_source != MsgSource::MatrixBytes || b.p3 > 1) return F::zero();
    const auto& side = (b.p3 & 1) ? ctx.noise.bt : ctx.noise.a;
    if (b.p1 >= side.size()) return platform::failf("noise row {} outside the tile", b.p1);
    const auto& row = side[b.p1];
    if (b.p2 > row.size() || row.size() - b.p2 < 8) return platform::failf("noise read at {} past its row", b.p2);
    std::int64_t v = 0;
    // Packs 8 noise values as base-129 digits, with row[p2] least significant. Each digit lies in
    // -63..63, so different groups give different sums, and the total stays well within int64.
    for (std::size_t i = 8; i-- > 0;) v = v * 129 + row[b.p2 + i];
    return utils::trace_utils::from_signed(v);
}

std::uint64_t operand_addr(const Context& ctx, const MatmulOperand& op) {
    if (!op.present()) return 0;
    return matrix_word_id(op.strip, op.k_offset, (op.matrix & 1) != 0, ctx.words_per_strip, ctx.compiled.h);
}

}  // namespace

std::uint64_t matrix_word_id(std::uint64_t strip, std::uint64_t offset, bool bt, std::uint64_t words_per_strip,
                             std::uint64_t h) {
    // Strips are taken in pairs whose words interleave. For example, W = 4, strip 3 and offset 16
    // give 1 + 2·2 + 4·2 = 13.
    const std::uint64_t lo = strip % 2;
    return lo + 2 * (offset / 8) + words_per_strip * (strip - lo) + (bt ? h * words_per_strip : 0);
}

platform::Result<Preprocessed> generate_preprocessed(const api::proof_utils::CompiledPublicParams& compiled,
                                                     const std::vector<lumra_program::RowLogic>* rows) {
    std::vector<lumra_program::RowLogic> built;
    if (rows == nullptr) {
        built = TRY(lumra_program::structure_proof(compiled));
        rows = &built;
    }
    // Checked before compute_noise, whose rank check stops with a panic rather than returning an
    // error value.
    if (compiled.rank == 0) return platform::fail("rank must not be zero");
    Preprocessed out;
    out.noise = lumra_noise::compute_noise(compiled);
    const std::uint64_t words_per_strip = compiled.program.strip_len / 8;
    Context ctx{compiled, words_per_strip, words_per_strip * (compiled.h + compiled.w), {}, out.noise};
    if (compiled.moe_hotspots) {
        ctx.hot_blocks = chip::blake3::program::routing_blake_hotspot_rows(compiled.moe_hotspots->routing_base,
                                                                          compiled.moe_hotspots->inner_rows);
    }
    const std::size_t n = rows->size();
    for (const std::size_t index : PREPROCESSED_INDICES) out.columns.push_back({index, std::vector<F>(n)});
    std::mutex error_lock;
    std::optional<platform::Error> error;
    // Each row writes only its own entry of every column, so rows run in parallel. The first error
    // to take the lock is kept, and with several failing rows it need not be from the lowest row.
    platform::pool::for_each_index(n, [&](std::size_t r) {
        const auto& row = (*rows)[r];
        const BlakeRoundLogic& b = row.blake;
        const auto routing = routing_word(ctx, b);
        const auto noise = packed_noise(ctx, b);
        if (!routing || !noise) {
            std::lock_guard lock(error_lock);
            if (!error) error = routing ? noise.error() : routing.error();
            return;
        }
        std::uint64_t id = ctx.base + r;
        if (b.msg_source == MsgSource::MatrixBytes) {
            id = matrix_word_id(b.p1, b.p2, (b.p3 & 1) != 0, words_per_strip, compiled.h);
        }
        out.columns[0].values[r] = F(control_flags(row) | routing->second) + F(id) * F(ID_SHIFT);
        out.columns[1].values[r] = F(routing->first);
        out.columns[2].values[r] = *noise;
        std::uint64_t c95 = b.import_row;
        if (b.import_cv == 0) {
            // Rows that import no chaining value take the tweak of the row before; row 0 wraps to
            // the last row.
            const auto& prev = (*rows)[(r + n - 1) % n].blake;
            c95 = (prev.has_tweak & 1) ? packed_tweak(prev.tweak) : NO_TWEAK;
        }
        out.columns[3].values[r] = F(c95);
        out.columns[4].values[r] =
            F(operand_addr(ctx, row.matmul.lhs)) + F(operand_addr(ctx, row.matmul.rhs)) * F(ADDR_SHIFT);
    });
    if (error) return std::unexpected(std::move(*error));
    return out;
}

}  // namespace holvex::circuit::lumra_preprocess
