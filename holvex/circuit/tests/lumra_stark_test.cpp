// The mining STARK on honest traces of small mined blocks: row program,
// preprocessed columns, trace generation and the native pre-check.
#include <gtest/gtest.h>

#include <bit>
#include <cstring>
#include <ostream>
#include <string>

#include "holvex/api/proof_utils.hpp"
#include "holvex/circuit/chip/jackpot/helper.hpp"
#include "holvex/circuit/lumra_noise.hpp"
#include "holvex/circuit/lumra_preprocess.hpp"
#include "holvex/circuit/lumra_program.hpp"
#include "holvex/circuit/lumra_stark.hpp"
#include "holvex/circuit/lumra_trace.hpp"
#include "holvex/circuit/tests/blake3_rows.hpp"
#include "holvex/circuit/tests/lumra_stark_support.hpp"
#include "vindra/lookup.hpp"
#include "vindra/trace_check.hpp"

namespace holvex::circuit {
namespace {

using lumra_stark::LumraStark;
using lumra_stark::LumraStarkConfig;
using test_support::mine_block;
using test_support::pattern;
using F = trovek::field::GoldilocksField;

// A compiled statement with only its instruction count, k, rank and tile size set. The
// program-length and degree-bits functions read these.
api::proof_utils::CompiledPublicParams shape(std::size_t n, std::size_t k, std::size_t rank, std::size_t h,
                                             std::size_t w) {
    api::proof_utils::CompiledPublicParams c;
    c.program.instructions.resize(n);
    c.k = k;
    c.rank = rank;
    c.h = h;
    c.w = w;
    return c;
}

// The program length of the closed form equals the length of the lists the
// row program builds, over a grid of shapes.
TEST(LumraProgram, DegreeBitsMatchesTheRowProgramLength) {
    for (std::size_t n : {1, 40, 300}) {
        for (std::size_t rank : {16, 64, 96, 128, 256}) {
            for (std::size_t f : {0, 1, 3, 16, 17, 32, 49, 100}) {
                for (auto [h, w] : {std::pair{2, 2}, {2, 4}, {4, 6}, {16, 16}, {0, 4}}) {
                    // k is a multiple of rank, and at least 16 so that f = 0 still gives a tile.
                    // For example, f = 3 with rank 64 gives k = 192.
                    const std::size_t k = std::max<std::size_t>(f * rank, 16);
                    const auto c = shape(n, k, rank, h, w);
                    const auto tile = lumra_program::structure_matmul_in_stark(k, h, w, rank);
                    ASSERT_TRUE(tile.has_value());
                    ASSERT_EQ(tile->matmul.size(), tile->jackpot.size());
                    // The row count is the larger of eight rows per instruction plus eight, and
                    // the tile's matmul rows. For n = 300 the first term is 2408.
                    const std::size_t len = std::max(8 * n + 8, tile->matmul.size());
                    const auto pl = lumra_program::program_length(c);
                    ASSERT_TRUE(pl.has_value());
                    EXPECT_EQ(*pl, len) << n << " " << k << " " << rank << " " << h << " " << w;
                    const auto bits = lumra_program::degree_bits(c);
                    ASSERT_TRUE(bits.has_value());
                    // log2 of the next power of two, floored at 13. For example, 2408 rounds to
                    // 4096, which is 12 bits, so the result is 13. With n = 1 the length 16 also
                    // gives 13.
                    EXPECT_EQ(*bits, std::max<std::size_t>(13, std::countr_zero(std::bit_ceil(len))));
                }
            }
        }
    }
}

TEST(LumraProgram, StatementFaultsAreErrorValues) {
    // Rank 0 is refused as an error value by all three entry points.
    EXPECT_FALSE(lumra_program::degree_bits(shape(2, 64, 0, 2, 2)).has_value());
    EXPECT_FALSE(lumra_program::program_length(shape(2, 64, 0, 2, 2)).has_value());
    EXPECT_FALSE(lumra_program::structure_proof(shape(2, 64, 0, 2, 2)).has_value());
    const std::pair<api::proof_utils::CompiledPublicParams, const char*> cases[] = {
        {shape(0, 64, 16, 2, 2), "Blake program must output hash of A and B"},
    };
    for (const auto& [c, msg] : cases) {
        const auto r = lumra_program::structure_proof(c);
        ASSERT_FALSE(r.has_value());
        EXPECT_EQ(r.error().message(), msg);
    }
    // Each tile-shape rule has its own message: k is checked against TILE_D, h and w against
    // TILE_H, and h * w against 256.
    EXPECT_EQ(lumra_program::structure_matmul_in_stark(40, 2, 2, 16).error().message(), "k must be a multiple of TILE_D");
    EXPECT_EQ(lumra_program::structure_matmul_in_stark(64, 3, 2, 16).error().message(), "h must be a multiple of TILE_H");
    EXPECT_EQ(lumra_program::structure_matmul_in_stark(64, 2, 5, 16).error().message(), "w must be a multiple of TILE_H");
    EXPECT_EQ(lumra_program::structure_matmul_in_stark(64, 18, 16, 16).error().message(), "h * w must be at most 256");
}

TEST(LumraStark, LookupShapeAndHelperColumns) {
    const auto lookups = LumraStark{}.lookups();
    ASSERT_EQ(lookups.size(), lumra_stark::NUM_LOOKUPS);
    std::size_t looking = 0;
    for (const auto& l : lookups) looking += l.columns.size();
    EXPECT_EQ(looking, lumra_stark::NUM_LOOKING_COLUMNS);
    // With degree 3 there are 252 helper columns, and 168 when the last argument is 2.
    // CircuitCounts relies on the 252.
    EXPECT_EQ(vindra::lookup::num_lookup_helper_columns(lookups, 3, 3), 252u);
    EXPECT_EQ(vindra::lookup::num_lookup_helper_columns(lookups, 3, 2), 168u);
    std::vector<std::size_t> second;
    for (const auto& c : lookups[1].columns) second.push_back(c.local_terms[0].first);
    // The first term's column of each looking column in lookup 2, in order.
    EXPECT_EQ(second, (std::vector<std::size_t>{42, 43, 1194, 1195, 1196, 1197, 46, 47, 48, 49}));
    const auto& first7 = lookups[6].columns.front();
    // Lookup 7's first column is col1201 + 2^34 * col1198. Its last adds a constant, giving
    // col1247 + 2^34 * (col1199 + 3).
    EXPECT_EQ(first7.local_terms, (std::vector<std::pair<std::size_t, F>>{{1201, F(1)}, {1198, F(1ull << 34)}}));
    EXPECT_EQ(first7.constant, F(0));
    const auto& last7 = lookups[6].columns.back();
    EXPECT_EQ(last7.local_terms, (std::vector<std::pair<std::size_t, F>>{{1247, F(1)}, {1199, F(1ull << 34)}}));
    EXPECT_EQ(last7.constant, F(3ull << 34));
}

// The accumulators of a job with a long common dimension could leave 32 bits:
// refused when the statement is compiled for proving.
TEST(LumraStark, AccumulatorBoundIsAnErrorValue) {
    // k = 262144 with rank 64 is refused when the compiled statement is turned into a config,
    // before any trace exists.
    auto c = shape(2, 262144, 64, 2, 2);
    const auto r = LumraStarkConfig::from_compiled(c);
    ASSERT_FALSE(r.has_value());
    EXPECT_NE(r.error().message().find("too large to prove"), std::string::npos);
    // Rank 0 is also refused at this stage.
    EXPECT_FALSE(LumraStarkConfig::from_compiled(shape(2, 64, 0, 2, 2)).has_value());
}

struct Honest {
    test_support::MinedBlock block;
    LumraStarkConfig config;
    lumra_trace::Trace trace;
};

// Mines a block, builds its config and generates its trace with empty initial accumulators.
// Failures are recorded as test failures.
Honest honest_trace(std::size_t m, std::size_t n, std::size_t k, std::uint16_t rank,
                    const api::proof::PeriodicPattern& rows, const api::proof::PeriodicPattern& cols, bool salted) {
    auto block = mine_block(m, n, k, rank, rows, cols, salted);
    auto config = LumraStarkConfig::create(block.public_params);
    EXPECT_TRUE(config.has_value()) << config.error().message();
    auto trace = lumra_trace::generate_trace({}, *config, LumraStark{}.lookups(), block.public_params,
                                             block.private_params);
    EXPECT_TRUE(trace.has_value()) << trace.error().message();
    return {std::move(block), std::move(*config), std::move(*trace)};
}

std::array<std::uint32_t, 8> words(const std::array<std::uint8_t, 32>& b) {
    std::array<std::uint32_t, 8> out{};
    // memcpy takes host byte order. On a little-endian host this matches the byte packing
    // prove_job writes into hash_jackpot.
    for (std::size_t j = 0; j < 8; ++j) std::memcpy(&out[j], b.data() + 4 * j, 4);
    return out;
}

std::array<std::uint32_t, 8> pi_words(const lumra_trace::PublicInputs& pi, std::size_t first) {
    std::array<std::uint32_t, 8> out{};
    // Eight consecutive public inputs from first, each reduced to canonical form and narrowed to
    // 32 bits.
    for (std::size_t j = 0; j < 8; ++j) out[j] = static_cast<std::uint32_t>(pi[first + j].canonical());
    return out;
}

struct Case {
    const char* name;
    std::size_t m, n, k;
    std::uint16_t rank;
    api::proof::PeriodicPattern rows, cols;
    bool salted;
};

// Honest traces of mined blocks (several tile shapes, both seed versions):
// every constraint vanishes, every lookup balances, and the public inputs
// are the statement's hashes and the plain verifier's jackpot hash. One test
// per shape, so that the shapes run side by side.
void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }

class HonestTrace : public ::testing::TestWithParam<Case> {};

INSTANTIATE_TEST_SUITE_P(
    MinedBlocks, HonestTrace,
    ::testing::Values(Case{"tile_4x4_rank_32_v2", 8, 8, 256, 32, pattern(1, 2, 4, 2), pattern(1, 4), false},
                      Case{"tile_4x2_rank_16_v3", 8, 8, 128, 16, pattern(1, 2, 4, 2), pattern(1, 2), true},
                      Case{"tile_2x2_rank_128_v3", 4, 4, 512, 128, pattern(1, 2), pattern(1, 2), true}),
    [](const ::testing::TestParamInfo<Case>& info) { return std::string(info.param.name); });

TEST_P(HonestTrace, PassesThePreCheck) {
    const Case& c = GetParam();
    const auto h = honest_trace(c.m, c.n, c.k, c.rank, c.rows, c.cols, c.salted);
    // Every shape here pads to 2^13 rows.
    ASSERT_EQ(h.trace.rows.size(), std::size_t{1} << 13);
    const auto cols = lumra_trace::to_columns(h.trace.rows);
    const auto status = vindra::trace_check::check_trace(LumraStark{}, cols, h.trace.public_inputs);
    EXPECT_TRUE(status.has_value()) << status.error().message();

    const auto& compiled = h.config.compiled;
    // Public input layout: job key at 0, the second seed at 8, hash A at 16 and hash B at 24.
    EXPECT_EQ(pi_words(h.trace.public_inputs, 0), words(compiled.job_key));
    EXPECT_EQ(pi_words(h.trace.public_inputs, 8), words(compiled.seeds.second));
    EXPECT_EQ(pi_words(h.trace.public_inputs, 16), words(h.block.public_params.hash_a));
    EXPECT_EQ(pi_words(h.trace.public_inputs, 24), words(h.block.public_params.hash_b));
    // Inputs 32..39 are zero for a block without routing (the routing test below fills them). The
    // jackpot hash comes at 40.
    EXPECT_EQ(pi_words(h.trace.public_inputs, 32), (std::array<std::uint32_t, 8>{}));
    // The plain verifier's jackpot hash, computed on its own path.
    const auto noise = lumra_noise::compute_noise(compiled);
    // Computes the jackpot hash from the statement, the private s_a and s_b, and the noise,
    // without the trace.
    const auto transcript = chip::jackpot::helper::compute_jackpot(
        compiled.k, compiled.h, compiled.w, compiled.rank, h.block.private_params.s_a,
        h.block.private_params.s_b, noise);
    EXPECT_EQ(pi_words(h.trace.public_inputs, 40),
              words(api::proof_utils::compute_jackpot_hash(transcript, compiled.seeds.second)));
    // The verifier's own preprocessed columns equal the trace's.
    const auto pre = LumraStark::preprocessed_columns(compiled);
    ASSERT_TRUE(pre.has_value()) << pre.error().message();
    const auto idx = LumraStark::preprocessed_indices();
    // Each preprocessed index of the trace must hold exactly the column the verifier computes.
    for (std::size_t i = 0; i < idx.size(); ++i) EXPECT_EQ((*pre)[i].values, cols[idx[i]].values);
    // Rows flagged hash A / hash B^T output the roots of the opened matrices.
    std::size_t flagged = 0;
    for (std::size_t r = 0; r < h.trace.rows.size(); ++r) {
        for (const auto& [col, root] : {std::pair{16, &h.block.plain.a.root()}, {17, &h.block.plain.bt.root()}}) {
            // Column 16 flags the hash A row and column 17 the hash B^T row. Columns 1184..1191 of
            // that row hold the output words.
            if (h.trace.rows[r][col] != F(1)) continue;
            ++flagged;
            std::array<std::uint32_t, 8> out{};
            for (std::size_t j = 0; j < 8; ++j) out[j] = static_cast<std::uint32_t>(h.trace.rows[r][1184 + j].canonical());
            EXPECT_EQ(out, words(*root)) << r;
        }
    }
    // Exactly one row of each flag, so two in all.
    EXPECT_EQ(flagged, 2u);
    // The chip tests' hand-made control bits and import/tweak column agree
    // with the row program's preprocessed columns.
    for (std::size_t r = 0; r < h.config.rows.size(); ++r) {
        const std::uint64_t word = cols[11].values[r].canonical();
        // Bits 2..13 of column 11's word are compared with the chip tests' control bits. The low
        // two bits are left out on both sides.
        ASSERT_EQ((word >> 2) & 0xFFF, test_support::blake3_control_bits(h.config.blake_rows[r]) >> 2) << r;
        // Column 95 must equal the chip tests' import-or-tweak value for every row the config
        // lists.
        ASSERT_EQ(cols[95].values[r], F(test_support::import_or_tweak(h.config.blake_rows, r))) << r;
    }
}

// A mixture-of-experts block: the routing rows check their entries and the
// routing hash is public input 32..39.
TEST(LumraTrace, MixtureOfExpertsBlockPassesThePreCheck) {
    api::proof::MiningConfiguration cfg;
    cfg.common_dim = 128;
    cfg.rank = 32;
    cfg.rows_pattern = pattern(1, 2);
    cfg.cols_pattern = pattern(1, 4);
    cfg.moe = api::proof::MoEConfig{3, 2};
    const auto header = test_support::easy_header();
    // A 6 x 4 mixture-of-experts block with k = 128, mined version 2.
    auto plain = ffi::mine::mine_moe(6, 4, 128, header, cfg, std::nullopt, false, false);
    ASSERT_TRUE(plain.has_value()) << plain.error().message();
    auto parsed = ffi::plain_proof::PlainProof::parse_proof(*plain, header, false);
    ASSERT_TRUE(parsed.has_value()) << parsed.error().message();
    const auto& [pub, priv] = *parsed;
    ASSERT_TRUE(pub.moe.has_value());
    const auto config = LumraStarkConfig::create(pub);
    ASSERT_TRUE(config.has_value()) << config.error().message();
    const auto trace = lumra_trace::generate_trace({}, *config, LumraStark{}.lookups(), pub, priv);
    ASSERT_TRUE(trace.has_value()) << trace.error().message();
    const auto cols = lumra_trace::to_columns(trace->rows);
    const auto status = vindra::trace_check::check_trace(LumraStark{}, cols, trace->public_inputs);
    EXPECT_TRUE(status.has_value()) << status.error().message();
    // The routing hash fills public inputs 32..39, which are zero for a dense block.
    EXPECT_EQ(pi_words(trace->public_inputs, 32), words(pub.moe->hash_routing));
    std::size_t routing_rows = 0;
    // At least one BLAKE3 row must read routing data, so the routing entries are hashed inside the
    // trace.
    for (const auto& r : config->blake_rows) routing_rows += r.msg_source == chip::blake3::logic::MsgSource::RoutingData;
    EXPECT_GT(routing_rows, 0u);
}

}  // namespace
}  // namespace holvex::circuit
