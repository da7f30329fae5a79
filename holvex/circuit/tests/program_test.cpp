// The program compiler: the worked examples, location lists against a
// brute-force model of the keyed chunk tree, and the internal failures.
#include <gtest/gtest.h>

#include <algorithm>
#include <set>

#include "holvex/circuit/chip/blake3/program.hpp"
#include "program_layouts.hpp"
#include "platform/panic.hpp"

namespace {

using namespace holvex::circuit::chip::blake3::program;

constexpr std::uint32_t CHUNK_START = 1, CHUNK_END = 2, PARENT = 4, ROOT = 8, KEYED = 16;

using program_layouts::dense;

// Instructions of one run as the model sees them.
struct Model {
    std::vector<BlakeInstruction> instructions;
    std::vector<AuxiliaryMsgLocation> msgs;
    std::vector<AuxiliaryCvLocation> cvs;
};

// Brute-force model of one run: chunks are touched when some byte of an
// opened row part falls into them (found by scanning every hot row); the tree
// splits at the largest power of two number of chunks below the total; a
// block is opened when all its 64 bytes lie in the opened part of a hot row.
struct RunModel {
    std::size_t rows, row_len, hot_len;
    std::vector<std::uint32_t> hot;
    ProofSource source;
    std::size_t total;
    Model& out;

    bool chunk_touched(std::size_t c) const {
        for (std::uint32_t r : hot) {
            const std::size_t lo = std::size_t{r} * row_len, hi = lo + hot_len;
            if (lo < (c + 1) * 1024 && hi > c * 1024) return true;
        }
        return false;
    }
    bool range_touched(std::size_t start, std::size_t end) const {
        for (std::size_t c = start / 1024; c < end / 1024; ++c) {
            if (chunk_touched(c)) return true;
        }
        return false;
    }
    std::optional<std::size_t> opened_strip(std::size_t p) const {
        for (std::size_t i = 0; i < hot.size(); ++i) {
            const std::size_t lo = std::size_t{hot[i]} * row_len;
            if (p >= lo && p + 64 <= lo + hot_len) return i;
        }
        return std::nullopt;
    }
    ChildRef node(std::size_t start, std::size_t end) {
        const std::uint32_t root = (start == 0 && end == total) ? ROOT : 0;
        if (!range_touched(start, end)) {
            out.cvs.push_back({start, end, source});
            return {ChildRef::Kind::ExternalCv, out.cvs.size() - 1};
        }
        if (end - start == 1024) {
            for (std::size_t b = 0; b < 16; ++b) {
                const std::size_t p = start + 64 * b;
                BlakeInstruction ins;
                if (auto s = opened_strip(p)) {
                    MatrixMessage msg;
                    for (std::size_t j = 0; j < 8; ++j) {
                        msg.pieces[j] = {*s, p - std::size_t{hot[*s]} * row_len + 8 * j,
                                         static_cast<std::uint8_t>(source)};
                    }
                    ins.message = msg;
                } else {
                    out.msgs.push_back({p, source});
                    ins.message = ExternalMessage{out.msgs.size() - 1};
                }
                ins.tweak = {.counter_low = static_cast<std::uint32_t>(start / 1024),
                             .block_len = 64,
                             .flags = KEYED | (b == 0 ? CHUNK_START : 0) | (b == 15 ? CHUNK_END | root : 0),
                             .counter_high = 0};
                ins.cv_key = b == 0;
                out.instructions.push_back(ins);
            }
            return {ChildRef::Kind::Instruction, out.instructions.size() - 1};
        }
        const std::size_t chunks = (end - start) / 1024;
        std::size_t left = 1;
        while (2 * left < chunks) left *= 2;
        const ChildRef l = node(start, start + 1024 * left);
        const ChildRef r = node(start + 1024 * left, end);
        BlakeInstruction parent;
        parent.message = ParentMessage{l, r};
        parent.tweak = {.counter_low = 0, .block_len = 64, .flags = PARENT | KEYED | root, .counter_high = 0};
        parent.cv_key = true;
        out.instructions.push_back(parent);
        return {ChildRef::Kind::Instruction, out.instructions.size() - 1};
    }
};

Model model_dense(const ProgramLayout& l) {
    Model out;
    const std::size_t hot_len = l.k - l.k % l.rank;
    const std::size_t ta = (l.m * l.k + 1023) / 1024 * 1024;
    RunModel a{l.m, l.k, hot_len, l.a_hot_rows, ProofSource::A, ta, out};
    const ChildRef ra = a.node(0, ta);
    out.instructions[ra.index].is_hash_a = true;
    const std::size_t tb = (l.n * l.k + 1023) / 1024 * 1024;
    RunModel b{l.n, l.k, hot_len, l.b_hot_rows, ProofSource::Bt, tb, out};
    const ChildRef rb = b.node(0, tb);
    out.instructions[rb.index].is_hash_b = true;
    return out;
}

TEST(BlakeProgram, TwentyTwoInstructionExample) {
    // One hot row of 1024 bytes in a 64-row matrix: chunk 0 block by block,
    // then the six parents on the path to the root, each with an external CV
    // as right child.
    const BlakeProgram p = BlakeProgram::compile(dense(64, 1, 1024, 1024, {0}, {0}));
    // A run first: 22 instructions; the B^T run (one chunk) follows.
    ASSERT_EQ(p.instructions.size(), 22u + 16u);
    for (std::size_t i = 0; i < 16; ++i) {
        const BlakeInstruction& ins = p.instructions[i];
        EXPECT_EQ(ins.message_kind(), MessageKind::StripA);
        EXPECT_EQ(ins.tweak.counter(), 0u);
        EXPECT_EQ(ins.tweak.block_len, 64u);
        EXPECT_EQ(ins.tweak.flags, KEYED | (i == 0 ? CHUNK_START : 0) | (i == 15 ? CHUNK_END : 0));
        EXPECT_EQ(ins.cv_key, i == 0);
        const auto& pieces = std::get<MatrixMessage>(ins.message).pieces;
        for (std::size_t j = 0; j < 8; ++j) EXPECT_EQ(pieces[j], (StripPiece{0, 64 * i + 8 * j, 0}));
    }
    for (std::size_t i = 16; i < 22; ++i) {
        const BlakeInstruction& ins = p.instructions[i];
        ASSERT_EQ(ins.message_kind(), MessageKind::Parent);
        const auto& msg = std::get<ParentMessage>(ins.message);
        EXPECT_EQ(msg.left, (ChildRef{ChildRef::Kind::Instruction, i - 1}));
        EXPECT_EQ(msg.right, (ChildRef{ChildRef::Kind::ExternalCv, i - 16}));
        EXPECT_EQ(ins.tweak.flags, PARENT | KEYED | (i == 21 ? ROOT : 0));
        EXPECT_TRUE(ins.cv_key);
        EXPECT_EQ(ins.is_hash_a, i == 21);
    }
    const std::vector<AuxiliaryCvLocation> expected_cvs = {
        {1024, 2048, ProofSource::A},   {2048, 4096, ProofSource::A},   {4096, 8192, ProofSource::A},
        {8192, 16384, ProofSource::A},  {16384, 32768, ProofSource::A}, {32768, 65536, ProofSource::A},
    };
    EXPECT_EQ(p.aux_cv_locations, expected_cvs);
    EXPECT_EQ(p.num_external_cvs(), 6u);
    EXPECT_EQ(p.num_external_msgs(), 0u);
    EXPECT_TRUE(p.instructions.back().is_hash_b);
    EXPECT_EQ(p.strip_len, 1024u);
}

TEST(BlakeProgram, SingleChunkCommitmentIsOneRootChunk) {
    const BlakeProgram p = BlakeProgram::compile(dense(1, 1, 1024, 32, {0}, {0}));
    ASSERT_EQ(p.instructions.size(), 32u);
    EXPECT_EQ(p.instructions[15].tweak.flags, CHUNK_END | ROOT | KEYED);
    EXPECT_TRUE(p.instructions[15].is_hash_a);
    EXPECT_EQ(p.instructions[31].tweak.flags, CHUNK_END | ROOT | KEYED);
    EXPECT_TRUE(p.instructions[31].is_hash_b);
    EXPECT_TRUE(p.aux_cv_locations.empty());
}

TEST(BlakeProgram, UnopenedTailOfAHotRowBecomesExternalMessages) {
    // k = 16448 with rank 1024 opens 16384 bytes of each hot row; the last
    // 64-byte block of the row is hashed but not opened.
    const BlakeProgram p = BlakeProgram::compile(dense(4, 1, 16448, 1024, {1, 3}, {0}));
    EXPECT_EQ(p.strip_len, 16384u);
    std::set<std::size_t> a_msgs;
    for (const auto& loc : p.aux_msg_locations) {
        if (loc.source == ProofSource::A) a_msgs.insert(loc.offset);
    }
    EXPECT_TRUE(a_msgs.contains(1 * 16448 + 16384));
    EXPECT_TRUE(a_msgs.contains(3 * 16448 + 16384));
    for (const auto& ins : p.instructions) {
        if (const auto* m = std::get_if<MatrixMessage>(&ins.message)) {
            for (const auto& piece : m->pieces) EXPECT_LE(piece.offset + 8, p.strip_len);
        }
    }
}

TEST(BlakeProgram, MatchesTheBruteForceModel) {
    struct Case {
        std::size_t m, n, k, rank;
        std::vector<std::uint32_t> a_rows, b_rows;
    };
    const Case cases[] = {
        {64, 1, 1024, 1024, {0}, {0}},
        {64, 64, 64, 32, {0, 5}, {0, 40}},           // two rows in one chunk; rows in different halves
        {100, 9, 192, 32, {0, 50, 99}, {8}},          // non-power-of-two chunk counts
        {5, 3, 640, 64, {1, 3}, {0, 1, 2}},            // rows straddling chunk boundaries
        {7, 2, 1088, 1024, {2, 5}, {1}},               // unopened row tails
        {33, 66, 2048, 2048, {32}, {0, 1, 64, 65}},    // last row; several descents
        {1, 1, 16448, 1024, {0}, {0}},                 // one row over many chunks
        {300, 300, 256, 64, {10, 11, 12, 13, 200, 201}, {299}},
    };
    for (const Case& c : cases) {
        const ProgramLayout layout = dense(c.m, c.n, c.k, c.rank, c.a_rows, c.b_rows);
        const BlakeProgram p = BlakeProgram::compile(layout);
        const Model expected = model_dense(layout);
        EXPECT_EQ(p.instructions, expected.instructions) << "m=" << c.m << " k=" << c.k;
        EXPECT_EQ(p.aux_msg_locations, expected.msgs) << "m=" << c.m << " k=" << c.k;
        EXPECT_EQ(p.aux_cv_locations, expected.cvs) << "m=" << c.m << " k=" << c.k;
        EXPECT_EQ(p.num_a_strips, c.a_rows.size());
        EXPECT_EQ(p.num_b_strips, c.b_rows.size());
    }
}

TEST(BlakeProgram, RoutingRun) {
    // m = 100 tokens, top_k = 3: 300 entries, 19 blocks of 16 entries, 2 chunks.
    ProgramLayout l = dense(100, 4, 1024, 1024, {7, 9}, {4, 5});
    l.num_experts = 2;
    l.routing = ProgramLayout::Routing{.top_k = 3, .base = 10, .inner_rows = {0, 1, 6, 7}};
    const BlakeProgram p = BlakeProgram::compile(l);
    // Entries 10, 11, 16, 17: blocks 0 and 1, both in chunk 0.
    EXPECT_EQ(p.num_routing_strips, 2u);
    std::vector<std::size_t> routing_strips;
    std::size_t routing_root = 0, count = 0;
    for (std::size_t i = 0; i < p.instructions.size(); ++i) {
        const auto& ins = p.instructions[i];
        if (const auto* r = std::get_if<RoutingMessage>(&ins.message)) {
            routing_strips.push_back(r->strip);
            EXPECT_EQ(ins.tweak.counter(), 0u);
        }
        if (ins.is_hash_routing) {
            routing_root = i;
            ++count;
        }
    }
    EXPECT_EQ(routing_strips, (std::vector<std::size_t>{0, 1}));
    ASSERT_EQ(count, 1u);
    EXPECT_EQ(p.instructions[routing_root].message_kind(), MessageKind::Parent);
    EXPECT_EQ(p.instructions[routing_root].tweak.flags, PARENT | KEYED | ROOT);
    // The routing run's second chunk is one external CV.
    EXPECT_EQ(p.aux_cv_locations.back(), (AuxiliaryCvLocation{1024, 2048, ProofSource::Routing}));
    // B^T is 2 * 4 rows of 1024 bytes.
    EXPECT_EQ(std::count_if(p.aux_cv_locations.begin(), p.aux_cv_locations.end(),
                            [](const auto& c) { return c.source == ProofSource::Bt; }),
              2);
}

TEST(RoutingHotspotRows, SortedDistinctBlocks) {
    const std::vector<std::uint32_t> rows = {0, 1, 12, 13};
    EXPECT_EQ(routing_blake_hotspot_rows(20, rows), (std::vector<std::uint32_t>{1, 2}));
    const std::vector<std::uint32_t> unsorted = {40, 0, 17, 16};
    EXPECT_EQ(routing_blake_hotspot_rows(0, unsorted), (std::vector<std::uint32_t>{0, 1, 2}));
    // No 32-bit wrap-around of base + row.
    const std::vector<std::uint32_t> high = {0x20};
    EXPECT_EQ(routing_blake_hotspot_rows(0xFFFFFFF0u, high), (std::vector<std::uint32_t>{0x10000001u}));
}

TEST(BlakeProgram, InternalFailures) {
    auto panics_with = [](const ProgramLayout& l, const std::string& text) {
        try {
            (void)BlakeProgram::compile(l);
            ADD_FAILURE() << "no panic, expected " << text;
        } catch (const platform::Panic& p) {
            EXPECT_EQ(p.message(), text);
        }
    };
    panics_with(dense(4, 4, 1024, 0, {0}, {0}), "attempt to calculate the remainder with a divisor of zero");
    panics_with(dense(4, 4, 1024, 32, {}, {0}), "internal error: entered unreachable code");
    panics_with(dense(4, 4, 1024, 32, {0}, {9}), "internal error: entered unreachable code");
    panics_with(dense(4, 4, 0, 32, {0}, {0}), "attempt to divide by zero");
    // Sizes beyond 64 bits stop the call instead of wrapping.
    ProgramLayout huge = dense(4, 0xFFFFFFFF, 131072, 1024, {0}, {0});
    huge.num_experts = 0xFFFF;
    EXPECT_THROW((void)BlakeProgram::compile(huge), platform::Panic);
}

}  // namespace
