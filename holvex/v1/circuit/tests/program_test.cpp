// The version-1 BLAKE3 program: compiled structure, round rows, and native
// evaluation against the BLAKE3 library's keyed hash of the padded matrices.
#include <gtest/gtest.h>

#include <blake3.h>

#include <random>
#include <variant>
#include <vector>

#include "holvex/v1/circuit/chip/blake3/program.hpp"
#include "lumra_blake3/compress.hpp"
#include "lumra_blake3/padding.hpp"
#include "platform/panic.hpp"

namespace holvex::v1::circuit::chip::blake3::program {
namespace {

namespace hasher = lumra_blake3::hasher;
using logic::BlakeRowInput;
using Tag = BlakeRowInput::Tag;

constexpr std::uint32_t KEYED = 16, START = 1, END = 2, PARENT = 4, ROOT = 8;

ProgramShape shape(std::uint64_t m, std::uint64_t n, std::uint64_t k, std::uint64_t rank,
                   std::vector<std::uint32_t> rows, std::vector<std::uint32_t> cols) {
    return ProgramShape{.m = m, .n = n, .k = k, .rank = rank, .hot_rows = std::move(rows), .hot_cols = std::move(cols)};
}

// The instructions of the A tree (those up to and including the one flagged is_hash_a).
std::vector<BlakeInstruction> a_tree(const BlakeProgram& p) {
    std::vector<BlakeInstruction> out;
    for (const auto& ins : p.instructions) {
        out.push_back(ins);
        if (ins.is_hash_a) break;
    }
    return out;
}

TEST(V1ProgramTest, OneTouchedChunk) {
    // A: one row of 1024 bytes, fully used.
    const auto c = compile_program(shape(1, 1, 1024, 64, {0}, {0}));
    const auto a = a_tree(c.program);
    ASSERT_EQ(a.size(), 16u);
    for (std::size_t i = 0; i < 16; ++i) {
        const std::uint32_t flags = i == 0 ? KEYED | START : i == 15 ? KEYED | END | ROOT : KEYED;
        EXPECT_EQ(a[i].tweak.flags, flags) << i;
        EXPECT_EQ(a[i].tweak.counter(), 0u);
        EXPECT_EQ(a[i].tweak.block_len, 64u);
        EXPECT_EQ(a[i].cv_key, i == 0);
        const auto* msg = std::get_if<MatrixMessage>(&a[i].message);
        ASSERT_NE(msg, nullptr);
        for (std::size_t j = 0; j < 8; ++j) EXPECT_EQ(msg->locations[j], (DwordLocation{0, 64 * i + 8 * j, 0}));
    }
    EXPECT_TRUE(a[15].is_hash_a);
    EXPECT_TRUE(c.program.instructions.back().is_hash_b);
    EXPECT_EQ(c.program.instructions.size(), 32u);
    EXPECT_TRUE(c.cv_locations.empty());
    EXPECT_TRUE(c.msg_locations.empty());
    EXPECT_EQ(c.program.h, 1u);
    EXPECT_EQ(c.program.rounded_common_dim, 1024u);
}

TEST(V1ProgramTest, UntouchedSubtreeBecomesOneExternalCv) {
    // Three chunks (3072 bytes), hot row only in the last.
    const auto c = compile_program(shape(3, 1, 1024, 64, {2}, {0}));
    const auto a = a_tree(c.program);
    ASSERT_EQ(a.size(), 17u);
    ASSERT_EQ(c.cv_locations.size(), 1u);
    EXPECT_EQ(c.cv_locations[0], (AuxiliaryCvLocation{0, 2048, 0}));
    const auto& root = a.back();
    EXPECT_EQ(root.tweak.flags, PARENT | ROOT | KEYED);  // 28
    EXPECT_EQ(root.tweak.counter(), 0u);
    EXPECT_TRUE(root.cv_key);
    const auto& parent = std::get<ParentMessage>(root.message);
    EXPECT_EQ(parent.left, (ChildRef{ChildRef::Kind::ExternalCv, 0}));
    EXPECT_EQ(parent.right, (ChildRef{ChildRef::Kind::Instruction, 15}));
    // The chunk's blocks count chunk 2, and the chunk is not the root.
    EXPECT_EQ(a[0].tweak.counter(), 2u);
    EXPECT_EQ(a[15].tweak.flags, KEYED | END);
}

TEST(V1ProgramTest, ColdBlocksOfTouchedChunksAreExternalMessages) {
    // k = 192 with rank 128: 128 used bytes per row, the 64-byte tail is cold.
    // Rows 0..5 fill one 1152-byte matrix padded to 2048; hot row 1 only.
    const auto c = compile_program(shape(6, 1, 192, 128, {1}, {0}));
    const auto a = a_tree(c.program);
    // Chunk 0: blocks at 0, 64, ..., 960; row 1 covers bytes [192, 320).
    std::vector<std::uint64_t> cold;
    for (std::uint64_t b = 0; b < 1024; b += 64) {
        if (b != 192 && b != 256) cold.push_back(b);
    }
    ASSERT_GE(c.msg_locations.size(), cold.size());
    for (std::size_t i = 0; i < cold.size(); ++i) EXPECT_EQ(c.msg_locations[i], (AuxiliaryMsgLocation{cold[i], 0}));
    EXPECT_EQ(std::get<MatrixMessage>(a[3].message).locations[0], (DwordLocation{0, 0, 0}));
    EXPECT_EQ(std::get<MatrixMessage>(a[4].message).locations[7], (DwordLocation{0, 120, 0}));
    EXPECT_EQ(std::get<ExternalMessage>(a[5].message).index, 3u);  // the tail of row 1
    // Chunk 1 (bytes 1024..2047: rows 5.. and padding) is untouched.
    EXPECT_EQ(c.cv_locations.front(), (AuxiliaryCvLocation{1024, 2048, 0}));
}

TEST(V1ProgramTest, TwoHotRowsInOneChunkAndListOrder) {
    // k = 256, rank 64: four rows per chunk. Hot rows listed out of order: 3, 1.
    const auto c = compile_program(shape(4, 1, 256, 64, {3, 1}, {0}));
    const auto a = a_tree(c.program);
    ASSERT_EQ(a.size(), 16u);  // the chunk is compiled once
    for (std::size_t blk = 0; blk < 16; ++blk) {
        const std::uint64_t row = blk / 4;
        if (row == 1 || row == 3) {
            const auto& loc = std::get<MatrixMessage>(a[blk].message).locations[0];
            EXPECT_EQ(loc.strip, row == 3 ? 0u : 1u) << blk;  // strip = list position
            EXPECT_EQ(loc.offset, 64 * (blk % 4));
        } else {
            EXPECT_TRUE(std::holds_alternative<ExternalMessage>(a[blk].message)) << blk;
        }
    }
}

TEST(V1ProgramTest, SplitsFollowBlake3Subtrees) {
    // 5 chunks, hot row in chunk 4: [0,4096) is one external CV, the right side is chunk 4.
    const auto five = compile_program(shape(5, 1, 1024, 64, {4}, {0}));
    EXPECT_EQ(five.cv_locations.front(), (AuxiliaryCvLocation{0, 4096, 0}));
    // 7 chunks, hot row in chunk 0: left [0,4096) splits further; right [4096,7168) is one CV.
    const auto seven = compile_program(shape(7, 1, 1024, 64, {0}, {0}));
    const std::vector<AuxiliaryCvLocation> expected = {{1024, 2048, 0}, {2048, 4096, 0}, {4096, 7168, 0}};
    EXPECT_EQ(std::vector(seven.cv_locations.begin(), seven.cv_locations.begin() + 3), expected);
    // Chunk counter = chunk index, not block index: block 5 of the chunk at 7 * 1024.
    const auto eight = compile_program(shape(8, 1, 1024, 64, {7}, {0}));
    EXPECT_EQ(a_tree(eight.program)[5].tweak.counter(), 7u);
}

TEST(V1ProgramTest, ParentRowsLookUpTheirChildren) {
    // Hot rows 0 and 1: the root parent has two instruction children.
    const auto c = compile_program(shape(2, 1, 1024, 64, {0, 1}, {0}));
    const auto& program = c.program;
    std::vector<std::uint64_t> last_rows;
    for (std::size_t i = 0; i < program.instructions.size(); ++i) last_rows.push_back(8 * i + 7);
    const auto& root = program.instructions[32];
    ASSERT_TRUE(root.is_hash_a);
    const auto rows = root.emit_instruction_rounds(last_rows, std::nullopt);
    for (std::size_t r = 0; r < 8; ++r) {
        EXPECT_EQ(rows[r].round, r + 1);
        EXPECT_EQ(rows[r].tweak.has_value(), r == 0);
        EXPECT_EQ(rows[r].is_hash_a, r == 7);
        if (r == 3) {
            EXPECT_EQ(rows[r].input, BlakeRowInput::child_cv(8 * 15 + 7, true));
            EXPECT_EQ(rows[r].cv_lookup_row, 8 * 15 + 7);
        } else if (r == 7) {
            EXPECT_EQ(rows[r].input, BlakeRowInput::child_cv(8 * 31 + 7, false));
            EXPECT_EQ(rows[r].cv_lookup_row, 8 * 31 + 7);
        } else {
            EXPECT_EQ(rows[r].input.tag, Tag::NoInput);
            EXPECT_FALSE(rows[r].cv_lookup_row.has_value());
        }
    }
    // A chained block looks up the block before it; an external parent half reads 4 parts.
    const auto block = program.instructions[1].emit_instruction_rounds(last_rows, 7);
    EXPECT_EQ(block[0].cv_lookup_row, 7u);
    EXPECT_EQ(block[2].input, BlakeRowInput::matrix_dword(0, 64 + 16, 0));
    const auto ext = compile_program(shape(3, 1, 1024, 64, {2}, {0}));
    const auto ext_rows = a_tree(ext.program).back().emit_instruction_rounds(last_rows, std::nullopt);
    for (std::size_t r = 0; r < 4; ++r) EXPECT_EQ(ext_rows[r].input, BlakeRowInput::external(r, true, 0));
    EXPECT_EQ(ext_rows[7].input, BlakeRowInput::child_cv(8 * 15 + 7, false));
    // A child beyond the list of last rows is an internal failure.
    EXPECT_THROW(root.emit_instruction_rounds(std::span(last_rows).first(3), std::nullopt), platform::Panic);
}

TEST(V1ProgramTest, CompilerPreconditions) {
    EXPECT_THROW(compile_program(shape(4, 4, 1024, 0, {0}, {0})), platform::Panic);
    // No hot row inside the matrix: the root would be an external value.
    EXPECT_THROW(compile_program(shape(4, 4, 1024, 64, {9}, {0})), platform::Panic);
}

// ---- evaluation against the BLAKE3 library ----

struct Matrix {
    std::uint64_t rows, k;
    std::vector<std::uint8_t> padded;
};

Matrix random_matrix(std::uint64_t rows, std::uint64_t k, std::mt19937& rng) {
    std::vector<std::uint8_t> data(rows * k);
    for (auto& b : data) b = static_cast<std::uint8_t>(rng());
    return {rows, k, lumra_blake3::merkle::pad_to_chunk_boundary(data)};
}

hasher::Digest keyed_hash(const Key& key, const std::vector<std::uint8_t>& data) {
    blake3_hasher h;
    blake3_hasher_init_keyed(&h, key.data());
    blake3_hasher_update(&h, data.data(), data.size());
    hasher::Digest out;
    blake3_hasher_finalize(&h, out.data(), out.size());
    return out;
}

// Chaining value (non-root) of the subtree over [start, end) of the padded bytes.
ChainingValue subtree_cv(const Key& key, const std::vector<std::uint8_t>& data, std::uint64_t start, std::uint64_t end) {
    const auto words = hasher::words_from_bytes(key);
    if (end - start == 1024) {
        return hasher::compress_chunk(words, std::span(data).subspan(start, 1024), start / 1024, hasher::KEYED_HASH,
                                      false);
    }
    const std::uint64_t mid = start + std::bit_ceil(end - start) / 2;
    return hasher::compress_parent(words, subtree_cv(key, data, start, mid), subtree_cv(key, data, mid, end),
                                   hasher::KEYED_HASH);
}

struct Witness {
    std::vector<std::vector<std::uint8_t>> s_a, s_b;
    std::vector<Block> msgs;
    std::vector<ChainingValue> cvs;
    ProgramWitness view() const { return {s_a, s_b, msgs, cvs}; }
};

Witness witness_of(const CompiledBlakeProgram& c, const ProgramShape& s, const Matrix& a, const Matrix& b,
                   const Key& key) {
    Witness w;
    const std::uint64_t rk = c.program.rounded_common_dim;
    for (auto r : s.hot_rows) w.s_a.emplace_back(a.padded.begin() + r * s.k, a.padded.begin() + r * s.k + rk);
    for (auto r : s.hot_cols) w.s_b.emplace_back(b.padded.begin() + r * s.k, b.padded.begin() + r * s.k + rk);
    for (const auto& loc : c.msg_locations) {
        const auto& data = loc.matrix == 0 ? a.padded : b.padded;
        Block block;
        std::copy_n(data.begin() + loc.start, 64, block.begin());
        w.msgs.push_back(block);
    }
    for (const auto& loc : c.cv_locations) {
        w.cvs.push_back(subtree_cv(key, loc.matrix == 0 ? a.padded : b.padded, loc.start, loc.end));
    }
    return w;
}

TEST(V1ProgramEvaluationTest, RootsAreTheKeyedHashesOfThePaddedMatrices) {
    std::mt19937 rng(7);
    struct Case {
        std::uint64_t m, n, k, rank;
        std::vector<std::uint32_t> rows, cols;
    };
    const std::vector<Case> cases = {
        {1, 1, 1024, 64, {0}, {0}},                      // single chunks
        {13, 9, 1024, 64, {4, 5, 6, 7}, {0, 2, 4, 6}},   // non-power-of-two chunk counts
        {40, 33, 1088, 128, {8, 9, 12, 13}, {32, 30}},   // cold row tails (1088 - 1024), rows across chunks
        {64, 64, 192, 128, {1, 2, 60}, {63}},            // several rows per chunk, padding in the last chunk
        {100, 7, 2048, 32, {99}, {1, 3, 5}},             // hot row in the last, partial chunk
    };
    for (const auto& tc : cases) {
        const ProgramShape s = shape(tc.m, tc.n, tc.k, tc.rank, tc.rows, tc.cols);
        const Matrix a = random_matrix(tc.m, tc.k, rng);
        const Matrix b = random_matrix(tc.n, tc.k, rng);
        Key key;
        for (auto& x : key) x = static_cast<std::uint8_t>(rng());
        const auto c = compile_program(s);
        EXPECT_EQ(c.program.num_external_msgs, c.msg_locations.size());
        EXPECT_EQ(c.program.num_external_cvs, c.cv_locations.size());
        const Witness w = witness_of(c, s, a, b, key);
        const auto hashes = c.program.evaluate_blake(key, w.view());
        ASSERT_TRUE(hashes) << hashes.error().message();
        EXPECT_EQ(hashes->first, keyed_hash(key, a.padded)) << tc.m << "x" << tc.k;
        EXPECT_EQ(hashes->second, keyed_hash(key, b.padded)) << tc.n << "x" << tc.k;

        // A changed external CV changes the output (the callers' comparison fails, not evaluation).
        if (!w.cvs.empty()) {
            Witness changed = w;
            changed.cvs[0][0] ^= 1;
            const auto other = c.program.evaluate_blake(key, changed.view());
            ASSERT_TRUE(other);
            EXPECT_NE(*other, *hashes);
        }
    }
}

TEST(V1ProgramEvaluationTest, ErrorsAndInternalFailures) {
    const ProgramShape s = shape(13, 9, 1024, 64, {4, 5, 6, 7}, {0, 2, 4, 6});
    std::mt19937 rng(1);
    const Matrix a = random_matrix(13, 1024, rng), b = random_matrix(9, 1024, rng);
    const Key key{};
    const auto c = compile_program(s);
    const Witness w = witness_of(c, s, a, b, key);

    Witness short_a = w;
    short_a.s_a.pop_back();
    EXPECT_EQ(c.program.evaluate_blake(key, short_a.view()).error().message(), "ensure_eq failed: left = 3, right = 4");
    Witness short_b = w;
    short_b.s_b.push_back({});
    EXPECT_EQ(c.program.evaluate_blake(key, short_b.view()).error().message(), "ensure_eq failed: left = 5, right = 4");

    BlakeProgram empty;
    EXPECT_EQ(empty.evaluate_blake(key, {}).error().message(),
              "Condition failed: `hash_a.is_some() && hash_b.is_some()`");
    BlakeProgram no_b = c.program;
    for (auto& ins : no_b.instructions) ins.is_hash_b = false;
    EXPECT_EQ(no_b.evaluate_blake(key, w.view()).error().message(),
              "Condition failed: `hash_a.is_some() && hash_b.is_some()`");

    Witness few_cvs = w;
    few_cvs.cvs.pop_back();
    EXPECT_THROW((void)c.program.evaluate_blake(key, few_cvs.view()), platform::Panic);
    Witness short_strip = w;
    short_strip.s_a[0].resize(100);
    EXPECT_THROW((void)c.program.evaluate_blake(key, short_strip.view()), platform::Panic);
}

}  // namespace
}  // namespace holvex::v1::circuit::chip::blake3::program
