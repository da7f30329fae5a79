/*
 * Builds the mining STARK's row program from a compiled statement: one block of round rows per
 * BLAKE3 instruction, an eight-round jackpot hash ending exactly at the program length, and the
 * tile's matmul and jackpot rows. The matmul and jackpot rows form two equally long lists laid
 * side by side. structure_proof checks the instructions and builds both parts. It then compares
 * their length with program_length's closed-form estimate and pads to a power of two of at least
 * 2^MIN_DEGREE_BITS. Rows beyond each part keep default, empty logic.
 */
#include "holvex/circuit/lumra_program.hpp"

#include <algorithm>
#include <bit>
#include <optional>

#include "platform/log.hpp"
#include "platform/pool.hpp"

namespace holvex::circuit::lumra_program {

using chip::blake3::logic::MsgSource;
using chip::blake3::program::MessageKind;
using chip::jackpot::logic::JackpotOp;
using chip::matmul::logic::MatmulOperand;

namespace {

constexpr std::size_t WORDS = 16;
constexpr std::size_t FOLD_PERIOD = 32;  // rotl13 applied 32 times is the identity

struct Shape {
    std::size_t f, c, m;
};

// Chunks, rows per ordinary chunk and 2x2 blocks of a tile. A rank of zero
// is an error value: this runs under the proof cache lock.
platform::Result<Shape> tile_shape(std::size_t k, std::size_t h, std::size_t w, std::size_t rank) {
    // Checked here because rank divides k just below.
    if (rank == 0) return platform::fail("rank must not be zero");
    const std::size_t q = rank / TILE_D;
    // Rows per chunk are q when q ≥ 6, else 5, the fewest a Start plus four Xor rows need. m
    // counts the 2 x 2 blocks.
    return Shape{k / rank, q >= 6 ? q : 5, (h / 2) * (w / 2)};
}

}  // namespace

std::array<BlakeRoundLogic, 8> structure_jackpot_blake() {
    std::array<BlakeRoundLogic, 8> out{};
    for (std::size_t r = 0; r < 8; ++r) {
        auto& rec = out[r];
        rec.round = r + 1;
        rec.tweak = chip::blake3::blake3_compress::Blake3Tweak{0, 64, 27, 0};
        rec.msg_source = r == 7 ? MsgSource::JackpotWords : MsgSource::NoMessage;
    }
    // Only the first round takes a tweak and the jackpot key, and only the last takes the jackpot
    // words as its message.
    out[0].has_tweak = 1;
    out[0].use_jackpot_key = 1;
    out[7].is_jackpot_hash = 1;
    return out;
}

platform::Result<TileRows> structure_matmul_in_stark(std::size_t k, std::size_t h, std::size_t w, std::size_t rank) {
    if (k % TILE_D != 0) return platform::fail("k must be a multiple of TILE_D");
    if (h % TILE_H != 0) return platform::fail("h must be a multiple of TILE_H");
    if (w % TILE_H != 0) return platform::fail("w must be a multiple of TILE_H");
    if (h * w > MAX_TILE_CELLS) return platform::fail("h * w must be at most 256");
    const Shape shape = TRY(tile_shape(k, h, w, rank));
    TileRows out;
    const std::size_t f = shape.f, q = rank / TILE_D, m = shape.m;
    if (h == 0 || w == 0 || f == 0) return out;
    std::array<std::size_t, WORDS> count{}, last{};
    // count[u] is how many chunks use jackpot word u = (c − 1) mod 16, and last[u] is the last of
    // them. For example, f = 40 gives word 0 the chunks 1, 17 and 33, so count 3 and last 33.
    for (std::size_t c = 1; c <= f; ++c) {
        ++count[(c - 1) % WORDS];
        last[(c - 1) % WORDS] = c;
    }
    for (std::size_t bi = 0; bi < h / 2; ++bi) {
        for (std::size_t bj = 0; bj < w / 2; ++bj) {
            const std::size_t block = bi * (w / 2) + bj;
            for (std::size_t c = 1; c <= f; ++c) {
                for (std::size_t t = 0; t < q; ++t) {
                    const std::size_t off = (c - 1) * rank + TILE_D * t;
                    // Uses row 2bi of A and row 2bj of B^T at the same k offset; reset marks each
                    // block's first operand.
                    out.matmul.push_back(MatmulLogic{MatmulOperand{2 * bi, off, 0}, MatmulOperand{2 * bj, off, 1}, off == 0});
                }
                const std::size_t u = (c - 1) % WORDS;
                std::size_t o = 0, p = 0;
                // Only the last chunk of a word, in every block except the final one, folds in a
                // rotation. r = count mod 32 splits into o Unrotate rows and a stored rotation p,
                // so count 3 gives o = 1 and p = 0.
                if (block != m - 1 && c == last[u]) {
                    const std::size_t r = count[u] % FOLD_PERIOD;
                    o = r / 3;
                    p = r % 3;
                }
                const std::size_t s = 5 + o;
                // Pads whichever list is shorter, so both grow by max(q, 5 + o) rows per chunk.
                for (std::size_t i = q; i < s; ++i) out.matmul.push_back(MatmulLogic{});
                for (std::size_t i = s; i < q; ++i) out.jackpot.push_back(JackpotLogic{});
                out.jackpot.push_back({u, JackpotOp::Start, 1, false});
                for (int i = 0; i < 3; ++i) out.jackpot.push_back({u, JackpotOp::Xor, 0, false});
                // With no Unrotate rows, this fifth row closes the word and stores p; otherwise
                // the last Unrotate row does.
                out.jackpot.push_back({u, JackpotOp::Xor, static_cast<std::uint8_t>(o == 0 ? p : 0), o == 0});
                for (std::size_t i = 0; i < o; ++i) {
                    const bool end = i + 1 == o;
                    out.jackpot.push_back({u, JackpotOp::Unrotate, static_cast<std::uint8_t>(end ? p : 0), end});
                }
            }
        }
    }
    return out;
}

platform::Result<std::vector<BlakeRoundLogic>> structure_commitment_hash_in_stark(
    const api::proof_utils::CompiledPublicParams& compiled) {
    const auto& instructions = compiled.program.instructions;
    const std::size_t n = instructions.size();
    if (n > 0 && !instructions[0].cv_key) return platform::fail("First blake instruction must use cv_key");
    std::vector<std::uint64_t> outputs(n);
    // Instruction j's output is the eighth row of its block, so every output row is known before
    // any block is emitted.
    for (std::size_t j = 0; j < n; ++j) outputs[j] = ROWS_PER_COMPRESSION * j + 7;
    std::vector<BlakeRoundLogic> rows(ROWS_PER_COMPRESSION * n);
    platform::pool::for_each_index(n, [&](std::size_t j) {
        std::optional<std::uint64_t> input_cv;
        // Instructions without cv_key chain from the output of the one before. The check on
        // instruction 0 keeps j = 0 from reaching j − 1.
        if (!instructions[j].cv_key) input_cv = outputs[j - 1];
        const auto rounds = instructions[j].emit_instruction_rounds(outputs, input_cv);
        std::copy(rounds.begin(), rounds.end(), rows.begin() + static_cast<std::ptrdiff_t>(ROWS_PER_COMPRESSION * j));
    });
    return rows;
}

platform::Result<std::size_t> program_length(const api::proof_utils::CompiledPublicParams& compiled) {
    // Checked first because row_estimate throws platform::Panic for rank 0.
    if (compiled.rank == 0) return platform::fail("rank must not be zero");
    return row_estimate(compiled.program.instructions.size(), compiled.k, compiled.rank, compiled.h, compiled.w);
}

platform::Result<std::vector<RowLogic>> structure_proof(const api::proof_utils::CompiledPublicParams& compiled) {
    const auto& instructions = compiled.program.instructions;
    if (instructions.empty()) return platform::fail("Blake program must output hash of A and B");
    bool has_a = false, has_b = false, has_routing = false;
    for (const auto& ins : instructions) {
        if (ins.message_kind() == MessageKind::Parent && !ins.cv_key) {
            return platform::fail("Parent instruction should use cv_key");
        }
        has_a = has_a || ins.is_hash_a;
        has_b = has_b || ins.is_hash_b;
        has_routing = has_routing || ins.is_hash_routing;
    }
    if (!has_a || !has_b) return platform::fail("Blake program must output hash of A and B");
    if (compiled.moe_hotspots && !has_routing) return platform::fail("Blake program must output hash of routing in MoE proof");

    auto blake = TRY(structure_commitment_hash_in_stark(compiled));
    auto tile = TRY(structure_matmul_in_stark(compiled.k, compiled.h, compiled.w, compiled.rank));
    // len is the longer of two lengths: the commitment rows plus one block for the jackpot hash,
    // or the matmul list.
    const std::size_t len = std::max(blake.size() + ROWS_PER_COMPRESSION, tile.matmul.size());
    platform::log::logger("holvex::circuit::lumra_program")
        ->debug("blake3 circuit len: {} || matmul/jackpot len: {} || h: {} w: {}", blake.size(), tile.matmul.size(),
                compiled.h, compiled.w);
    const auto jackpot_blake = structure_jackpot_blake();
    // For example, len 10000 rounds up to 16384, or to 2^MIN_DEGREE_BITS if that is larger.
    const std::size_t n_rows = std::max<std::size_t>(std::bit_ceil(len), std::size_t{1} << MIN_DEGREE_BITS);
    const std::size_t expected = TRY(program_length(compiled));
    // A mismatch with the estimate is returned as an error value, because degree_bits sizes the
    // trace from the estimate alone.
    if (len != expected) {
        return platform::failf("structure_proof length {} does not match expected num rows {}", len, expected);
    }
    std::vector<RowLogic> rows(n_rows);
    platform::pool::for_each_index(n_rows, [&](std::size_t r) {
        auto& row = rows[r];
        if (r < blake.size()) {
            row.blake = blake[r];
        } else if (r + ROWS_PER_COMPRESSION >= len && r < len) {
            row.blake = jackpot_blake[r - (len - ROWS_PER_COMPRESSION)];
        }
        if (r < tile.matmul.size()) row.matmul = tile.matmul[r];
        if (r < tile.jackpot.size()) row.jackpot = tile.jackpot[r];
    });
    return rows;
}

}  // namespace holvex::circuit::lumra_program
