// The version-1 control chip, row program and preprocessed-column rules on
// small inputs.
#include <gtest/gtest.h>

#include "holvex/v1/circuit/chip/control_and_matid_packed.hpp"
#include "holvex/v1/circuit/lumra_preprocessed_columns.hpp"
#include "holvex/v1/circuit/lumra_program.hpp"
#include "holvex/v1/circuit/tests/v1_chip_support.hpp"

namespace holvex::v1::circuit {
namespace {

using namespace test_support;
using chip::control_and_matid_packed::ControlAndMatIDPackedChip;

// The packed word goes in column 11, and fill_row_trace expands it through a view starting there.
// The writer ending at 44 means the chip spans columns 11..43: the word, 29 flag columns at
// 12..40, then low limb, high limb and id at 41, 42 and 43.
TraceRow control_row(std::uint64_t word) {
    TraceRow row{};
    row[11] = F(word);
    utils::row_view::RowView<F> writer(std::span<F>(row), 11);
    ControlAndMatIDPackedChip::fill_row_trace(0, writer);
    EXPECT_EQ(writer.pos(), 44u);
    return row;
}

// Evaluates the chip's constraints over the same columns 11..43 and returns every recorded value.
// All of them are zero only when the row satisfies the chip.
std::vector<F> control_constraints(const TraceRow& row) {
    auto ev = recorder_for_row(1, 4);
    utils::row_view::RowView<const F> view(std::span<const F>(row), 11);
    ControlAndMatIDPackedChip::eval_constraints(ev, view);
    EXPECT_EQ(view.pos(), 44u);
    return ev.values;
}

bool all_zero(const std::vector<F>& v) {
    return std::ranges::all_of(v, [](const F& x) { return x.is_zero(); });
}

TEST(V1ControlChip, UnpacksFlagsAndIdAndProvesIt) {
    struct Case {
        std::uint64_t word;
        std::size_t set_flag;  // 29 = none
        std::uint64_t lo, hi, id;
    };
    // The id takes 26 bits above the 29 flag bits, 55 bits in all. Its low and high 13-bit limbs
    // are each at most 8191.
    const std::uint64_t max_id = (std::uint64_t{1} << 26) - 1;
    // In these cases 1 << 28 sets only flag 28, and (max_id << 29) + 1 sets flag 0 with both limbs
    // 8191. 8192 << 29 sets no flag and gives id 8192, which is low limb 0 and high limb 1.
    const Case cases[] = {
        {0, 29, 0, 0, 0},
        {std::uint64_t{1} << 28, 28, 0, 0, 0},
        {(max_id << 29) + 1, 0, 8191, 8191, max_id},
        {std::uint64_t{8192} << 29, 29, 0, 1, 8192},
    };
    for (const auto& c : cases) {
        const auto row = control_row(c.word);
        for (std::size_t f = 0; f < 29; ++f) EXPECT_EQ(row[12 + f], F(f == c.set_flag ? 1 : 0)) << c.word << " " << f;
        EXPECT_EQ(row[41], F(c.lo));
        EXPECT_EQ(row[42], F(c.hi));
        EXPECT_EQ(row[43], F(c.id));
        const auto values = control_constraints(row);
        ASSERT_EQ(values.size(), ControlAndMatIDPackedChip::CONSTRAINTS);
        EXPECT_TRUE(all_zero(values)) << c.word;
    }
    // A flag of 2, an id that differs from its limbs, a word above 2^55.
    auto bad = control_row(5);
    bad[14] = F(2);
    EXPECT_FALSE(all_zero(control_constraints(bad)));
    bad = control_row(std::uint64_t{77} << 29);
    bad[43] += F::one();
    EXPECT_FALSE(all_zero(control_constraints(bad)));
    // Bit 56 lies above the 55-bit layout, so no flag and limb assignment can satisfy the
    // constraints.
    EXPECT_FALSE(all_zero(control_constraints(control_row(std::uint64_t{1} << 56))));
}

// Only k, rank, h and w are set, which is all that these row-program checks read.
api::proof_utils::CompiledPublicParams shape(std::uint64_t k, std::uint64_t rank, std::uint64_t h, std::uint64_t w) {
    api::proof_utils::CompiledPublicParams p;
    p.k = k;
    p.rank = rank;
    p.h = h;
    p.w = w;
    return p;
}

TEST(V1RowProgram, MatmulAndFoldLayout) {
    // rank 128, k 2048, one block: 16 slices of 8 rows, each fold segment
    // after three neutral loads.
    auto parts = lumra_program::structure_matmul_in_stark(shape(2048, 128, 2, 2));
    ASSERT_TRUE(parts.has_value());
    const auto& [mm, jp] = *parts;
    // 2048 / 128 gives 16 slices of 8 rows each, 128 rows in all. Row 9 is the second row of slice
    // 1, and its k_offset of 144 = 128 + 16 fits 16 bytes per row.
    ASSERT_EQ(mm.size(), 128u);
    ASSERT_EQ(jp.size(), 128u);
    for (std::size_t r = 0; r < 8; ++r) EXPECT_TRUE(mm[r].lhs.present()) << r;
    EXPECT_TRUE(mm[0].reset);
    EXPECT_FALSE(mm[8].reset);
    EXPECT_EQ(mm[9].lhs.k_offset, 144u);
    EXPECT_EQ(jp[0], lumra_program::JackpotLogic{});
    EXPECT_EQ(jp[3], (lumra_program::JackpotLogic{0, 0, 1, false}));
    EXPECT_EQ(jp[7], (lumra_program::JackpotLogic{0, 1, 0, true}));
    EXPECT_EQ(jp[15].word_index, 1u);

    // rank 32: the two steps of a slice are followed by three no-op rows.
    parts = lumra_program::structure_matmul_in_stark(shape(1024, 32, 2, 2));
    ASSERT_TRUE(parts.has_value());
    EXPECT_TRUE(parts->first[1].lhs.present());
    EXPECT_FALSE(parts->first[2].lhs.present());
    // 1024 / 32 gives 32 slices. Each slice has two load rows and three no-op rows, so there are
    // 160 rows.
    EXPECT_EQ(parts->first.size(), 5u * 32);

    struct Refusal {
        std::uint64_t k, rank, h, w;
        const char* message;
    };
    // In order: 1000 is not a multiple of the tile depth, h 3 and w 5 are not multiples of the
    // tile height, and 16 * 18 = 288 exceeds 256.
    const Refusal refusals[] = {{1000, 8, 2, 2, "k must be a multiple of TILE_D"},
                                {1024, 64, 3, 2, "h must be a multiple of TILE_H"},
                                {1024, 64, 2, 5, "w must be a multiple of TILE_H"},
                                {1024, 64, 16, 18, "h * w must be at most 256"}};
    for (const auto& r : refusals) {
        const auto res = lumra_program::structure_matmul_in_stark(shape(r.k, r.rank, r.h, r.w));
        ASSERT_FALSE(res.has_value());
        EXPECT_EQ(res.error().message(), r.message);
    }
}

TEST(V1RowProgram, JackpotCompressionAndProgramChecks) {
    const auto rows = lumra_program::structure_jackpot_blake();
    ASSERT_EQ(rows.size(), 8u);
    EXPECT_TRUE(rows[0].jackpot_key_cv);
    // 27 is the sum of the flag values 1, 2, 8 and 16 (start, end, root and keyed), so the jackpot
    // compression is a single-block keyed root.
    EXPECT_EQ(rows[0].tweak->flags, 27u);
    EXPECT_EQ(rows[7].input.tag, chip::blake3::logic::BlakeRowInput::Tag::JackpotMessage);
    EXPECT_TRUE(rows[7].is_jackpot_hash);
    EXPECT_EQ(rows[5].round, 6u);

    // An empty instruction list has no instruction marked as hashing A or B, so it is refused
    // before any row is built.
    const auto none = lumra_program::structure_commitment_hash_in_stark({});
    ASSERT_FALSE(none.has_value());
    EXPECT_EQ(none.error().message(), "Blake program must output hash of A and B");
    chip::blake3::program::BlakeInstruction parent;
    parent.message = chip::blake3::program::ParentMessage{};
    parent.cv_key = false;
    const std::vector<chip::blake3::program::BlakeInstruction> bad = {parent};
    // A parent instruction with cv_key false is refused with its own message, even though no hash
    // outputs are flagged.
    const auto refused = lumra_program::structure_commitment_hash_in_stark(bad);
    ASSERT_FALSE(refused.has_value());
    EXPECT_EQ(refused.error().message(), "Parent instruction should use cv_key");
}

TEST(V1RowProgram, LengthRuleRefusesJobsWithLongFoldSegments) {
    // rank 32, k 1088, 16 x 16 tile: 34 slices, words 0 and 1 fold three
    // times, so every block but the last has a rotate row in their last
    // segments; the row count exceeds max(rank/16, 5) per slice.
    auto p = shape(1088, 32, 16, 16);
    chip::blake3::program::BlakeInstruction root;
    root.cv_key = true;
    // One instruction flagged for both hashes, with cv_key set, passes the program checks, so only
    // the row-count rule can refuse this job.
    root.is_hash_a = root.is_hash_b = true;
    p.program.instructions = {root};
    const auto res = lumra_program::structure_proof(p);
    ASSERT_FALSE(res.has_value());
    EXPECT_NE(res.error().message().find("does not match expected num rows 10880"), std::string::npos)
        << res.error().message();

    // Without long segments: one block, N = 8192.
    p = shape(2048, 128, 2, 2);
    p.program.instructions = {root};
    const auto ok = lumra_program::structure_proof(p);
    ASSERT_TRUE(ok.has_value()) << ok.error().message();
    EXPECT_EQ(ok->size(), 8192u);
    EXPECT_TRUE((*ok)[127].blake.is_jackpot_hash);  // e = max(16, 128) = 128: rows 120..127
}

TEST(V1Preprocessed, AddressesAndControlWords) {
    EXPECT_EQ(lumra_preprocess::matrix_address(3, 16, 0, 128, 16), 261u);
    EXPECT_EQ(lumra_preprocess::matrix_address(0, 0, 1, 128, 16), 2048u);

    // A padding row: first row with the job key, load with form rotr13,
    // selector bit 21, the id above the flags.
    lumra_program::RowLogic pad;
    // A default row with id 4106 sets flag bits 2, 8, 14, 18 and 21. The id sits from bit 29
    // upward, the same layout the control chip unpacks.
    const std::uint64_t w = lumra_preprocess::control_word(pad, 4106);
    const std::uint64_t flags = (1u << 2) | (1u << 8) | (1u << 14) | (1u << 18) | (1u << 21);
    EXPECT_EQ(w, flags + (std::uint64_t{4106} << 29));

    // Selector codes: v = 2 sets bit 22 only; v = 21 (xor on word 5) bits 21
    // and 27; v = 31 (rotate on word 15) bits 24 and 28.
    const auto selector = [](std::uint64_t word, std::uint8_t step) {
        lumra_program::RowLogic r;
        r.jackpot.word_index = word;
        r.jackpot.step = step;
        // The selector is the 8-bit field at bits 21..28 of the control word, taken from a row
        // with only the word index and step set and id 0.
        return lumra_preprocess::control_word(r, 0) >> 21 & 0xFF;
    };
    EXPECT_EQ(selector(2, 0), 0b10u);
    EXPECT_EQ(selector(5, 1), 0b1000001u);
    EXPECT_EQ(selector(15, 2), 0b10001000u);
}

}  // namespace
}  // namespace holvex::v1::circuit
