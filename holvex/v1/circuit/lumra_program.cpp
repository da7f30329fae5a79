/*
 * Builds the row program, which is one record per trace row for the BLAKE3 round, matmul step and
 * jackpot fold, from the compiled parameters. structure_proof runs the commitment-hash and matmul
 * builders and checks the used length against expected_used_rows. It then lays the parts out over
 * a power-of-two row count of at least MIN_ROWS. Commitment rounds start at row 0, the jackpot
 * compression fills the eight rows ending at the used length, and matmul and jackpot records also
 * start at row 0. Rows outside these ranges keep default records.
 */
#include "holvex/v1/circuit/lumra_program.hpp"

#include <algorithm>
#include <array>
#include <bit>
#include <variant>

#include "platform/log.hpp"
#include "platform/panic.hpp"
#include "platform/pool.hpp"

namespace holvex::v1::circuit::lumra_program {
namespace {

using chip::blake3::program::BlakeInstruction;
using chip::blake3::program::ParentMessage;
using holvex::circuit::chip::matmul::logic::MatmulOperand;

// Panics on zero, so the divisions by rank that follow are only reached with a nonzero divisor.
std::uint64_t require_rank(std::uint64_t rank) {
    if (rank == 0) platform::panic("attempt to divide by zero");
    return rank;
}

JackpotLogic fold_row(std::uint64_t word, std::uint8_t step, std::uint8_t form, bool end) {
    return JackpotLogic{word, step, form, end};
}

}  // namespace

platform::Result<std::vector<BlakeRoundLogic>> structure_commitment_hash_in_stark(
    std::span<const BlakeInstruction> instructions) {
    // Every parent-message instruction must carry cv_key. The check runs before any rows are
    // built, so a failure returns without partial output.
    for (const auto& ins : instructions) {
        if (std::holds_alternative<ParentMessage>(ins.message) && !ins.cv_key) {
            return platform::fail("Parent instruction should use cv_key");
        }
    }
    const bool has_a = std::ranges::any_of(instructions, [](const auto& i) { return i.is_hash_a; });
    const bool has_b = std::ranges::any_of(instructions, [](const auto& i) { return i.is_hash_b; });
    if (!has_a || !has_b) return platform::fail("Blake program must output hash of A and B");
    // Instruction i's last round sits at row 8i + 7. Computing these up front lets parallel tasks
    // chain to the previous instruction's last row without any ordering between tasks.
    std::vector<std::uint64_t> last_rows(instructions.size());
    for (std::size_t i = 0; i < last_rows.size(); ++i) last_rows[i] = 8 * i + 7;
    std::vector<BlakeRoundLogic> out(8 * instructions.size());
    platform::pool::for_each_index(instructions.size(), [&](std::size_t i) {
        const auto& ins = instructions[i];
        std::optional<std::uint64_t> c0;
        if (!ins.cv_key) {
            // An instruction without cv_key chains from the one before it, so instruction 0 must
            // carry cv_key or this panics.
            if (i == 0) platform::panic("attempt to subtract with overflow");
            c0 = last_rows[i - 1];
        }
        const auto rows = ins.emit_instruction_rounds(last_rows, c0);
        std::copy(rows.begin(), rows.end(), out.begin() + static_cast<std::ptrdiff_t>(8 * i));
    });
    return out;
}

std::vector<BlakeRoundLogic> structure_jackpot_blake() {
    // Numbers the eight rounds 1 to 8. Only the first row starts from the jackpot key with a fixed
    // tweak, and only the last row takes the jackpot message and is marked as the jackpot hash.
    std::vector<BlakeRoundLogic> rows(8);
    for (std::size_t r = 0; r < 8; ++r) rows[r].round = r + 1;
    rows[0].tweak = chip::blake3::logic::Blake3Tweak{0, 64, 27, 0};
    rows[0].jackpot_key_cv = true;
    rows[7].input.tag = chip::blake3::logic::BlakeRowInput::Tag::JackpotMessage;
    rows[7].is_jackpot_hash = true;
    return rows;
}

platform::Result<std::pair<std::vector<MatmulLogic>, std::vector<JackpotLogic>>> structure_matmul_in_stark(
    const api::proof_utils::CompiledPublicParams& params) {
    const std::uint64_t k = params.k, h = params.h, w = params.w;
    if (k % TILE_D != 0) return platform::fail("k must be a multiple of TILE_D");
    if (h % TILE_H != 0) return platform::fail("h must be a multiple of TILE_H");
    if (w % TILE_H != 0) return platform::fail("w must be a multiple of TILE_H");
    if (h * w > 256) return platform::fail("h * w must be at most 256");
    const std::uint64_t rank = require_rank(params.rank);
    // Each slice s ends at column s·rank and falls into bucket (s − 1) mod 16. last keeps the end
    // of the bucket's final slice, and count keeps how many slices fell into it. Example with 20
    // slices: bucket 0 holds slices 1 and 17, so last[0] = 17·rank and count[0] = 2.
    const std::uint64_t slices = k / rank;
    std::array<std::uint64_t, 16> last{}, count{};
    for (std::uint64_t s = 1; s <= slices; ++s) {
        last[(s - 1) % 16] = s * rank;
        ++count[(s - 1) % 16];
    }
    std::vector<MatmulLogic> mm;
    std::vector<JackpotLogic> jp;
    // If h or w is zero, or rank exceeds k (which means zero slices), both lists are returned
    // empty.
    if (h == 0 || w == 0 || rank > k) return std::pair{std::move(mm), std::move(jp)};
    // Each slice takes rank/16 matmul rows, one per 16-column step.
    const std::uint64_t steps = rank / TILE_D;
    const std::uint64_t blocks = (h / 2) * (w / 2);
    for (std::uint64_t l = 0; l < h / 2; ++l) {
        for (std::uint64_t m = 0; m < w / 2; ++m) {
            const bool last_block = l * (w / 2) + m == blocks - 1;
            for (std::uint64_t s = 1; s <= slices; ++s) {
                const std::uint64_t c = s * rank;
                const std::uint64_t i = (c / rank - 1) % 16;
                for (std::uint64_t q = 0; q < steps; ++q) {
                    const std::uint64_t pos = c - rank + 16 * q;
                    // The accumulators reset only at pos 0, which is the first step of the first
                    // slice in each output block.
                    mm.push_back({MatmulOperand{2 * l, pos, 0}, MatmulOperand{2 * m, pos, 1}, pos == 0});
                }
                std::uint64_t n = 0, r = 0;
                // Only the last slice of each bucket outside the final block gets extra fold rows.
                // n = (count mod 32)/3 rows of step 2 are added, and the remainder r becomes the
                // word form of the segment's closing row. Example: count 7 gives n = 2 and r = 1.
                if (!last_block && c == last[i]) {
                    n = (count[i] % 32) / 3;
                    r = (count[i] % 32) % 3;
                }
                // A fold segment has 5 + n rows. The shorter list is padded with default records,
                // so mm and jp have equal lengths after every slice. Example: with steps = 6 and n
                // = 0, one default jackpot record goes in ahead of the segment.
                const std::uint64_t seg = 5 + n;
                if (seg > steps) mm.resize(mm.size() + (seg - steps));
                if (steps > seg) jp.resize(jp.size() + (steps - seg));
                const auto rf = static_cast<std::uint8_t>(r);
                // The segment is one step-0 row, three step-1 rows, and a step-1 row that closes
                // the segment when n is 0. When n is not 0, the last step-2 row closes it instead.
                jp.push_back(fold_row(i, 0, 1, false));
                for (int t = 0; t < 3; ++t) jp.push_back(fold_row(i, 1, 0, false));
                jp.push_back(fold_row(i, 1, n == 0 ? rf : 0, n == 0));
                for (std::uint64_t t = 0; t < n; ++t) {
                    const bool final_row = t + 1 == n;
                    jp.push_back(fold_row(i, 2, final_row ? rf : 0, final_row));
                }
            }
        }
    }
    return std::pair{std::move(mm), std::move(jp)};
}

std::uint64_t expected_used_rows(const api::proof_utils::CompiledPublicParams& params) {
    const std::uint64_t rank = require_rank(params.rank);
    // c is the per-slice row count when no extra fold rows occur, which is max(rank/16, 5).
    // Example: rank 64, h = w = 2, k = 128 and three instructions give max(32, 1·5·1·2) = 32.
    const std::uint64_t c = rank / 16 >= 6 ? rank / 16 : 5;
    const std::uint64_t blake_rows = 8 * params.program.instructions.size() + 8;
    return std::max(blake_rows, (params.h / 2) * c * (params.w / 2) * (params.k / rank));
}

platform::Result<std::vector<RowLogic>> structure_proof(const api::proof_utils::CompiledPublicParams& params) {
    const auto& instructions = params.program.instructions;
    auto blake = structure_commitment_hash_in_stark(instructions);
    if (!blake) return std::unexpected(blake.error());
    auto parts = structure_matmul_in_stark(params);
    if (!parts) return std::unexpected(parts.error());
    const auto& [mm, jp] = *parts;
    const std::uint64_t nb = 8 * instructions.size();
    const std::uint64_t s = mm.size();
    // The used length must leave eight rows after the commitment rounds for the jackpot
    // compression.
    const std::uint64_t e = std::max(nb + 8, s);
    platform::log::logger("holvex::v1::circuit::lumra_program")
        ->debug("blake3 circuit len: {} || matmul/jackpot len: {} || h: {} w: {}", nb, s, params.h, params.w);
    const auto jackpot_blake = structure_jackpot_blake();
    const std::uint64_t expected = expected_used_rows(params);
    // The layout is refused unless its length equals expected_used_rows exactly.
    if (e != expected) return platform::failf("structure_proof length {} does not match expected num rows {}", e, expected);
    // Examples: e = 10000 pads to 16384 rows, and e = 32 pads to 8192.
    const std::uint64_t n = std::max<std::uint64_t>(std::bit_ceil(e), MIN_ROWS);
    std::vector<RowLogic> rows(n);
    platform::pool::for_each_index(n, [&](std::size_t i) {
        auto& row = rows[i];
        if (i < nb) {
            row.blake = (*blake)[i];
        } else if (i + 8 >= e && i < e) {
            row.blake = jackpot_blake[i - (e - 8)];
        }
        if (i < s) {
            row.matmul = mm[i];
            row.jackpot = jp[i];
        }
    });
    return rows;
}

}  // namespace holvex::v1::circuit::lumra_program
