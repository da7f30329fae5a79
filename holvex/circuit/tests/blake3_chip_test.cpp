/*
 * Tests for the BLAKE3 chip. Each chip test builds a trace with Blake3Rows (block, parent and
 * jackpot records, then fill), compares the output words in columns 1184..1191 of a compression's
 * last row with the BLAKE3 C library, and evaluates every row's constraints through a
 * RecordingEvaluator, expecting all recorded values to be zero. The Blake3Air tests call the AIR
 * helpers (xor_32, half_g, verify_init_state) directly. The mutation tests check that single-cell
 * changes make at least one value nonzero. SmallTrace is the fixture shared by several tests.
 */
#include <gtest/gtest.h>

#include <blake3.h>

#include <array>
#include <bit>
#include <cstdint>
#include <random>
#include <vector>

#include "holvex/circuit/chip/blake3/blake3_air.hpp"
#include "holvex/circuit/chip/blake3/constraints.hpp"
#include "holvex/circuit/tests/blake3_rows.hpp"
#include "holvex/circuit/tests/chip_test_support.hpp"
#include "lumra_blake3/compress.hpp"
#include "platform/panic.hpp"
#include "vindra/evaluation_frame.hpp"

namespace {

using namespace holvex::circuit;
using namespace holvex::circuit::test_support;
namespace air = chip::blake3::blake3_air;
using Frame = vindra::evaluation_frame::StarkFrame<F, F, NUM_COLUMNS, 48>;
using Words8 = std::array<std::uint32_t, 8>;
namespace lb = lumra_blake3::hasher;

// The BLAKE3 domain flag bits (KEYED stands for KEYED_HASH); tweaks OR them, e.g. CHUNK_END | ROOT
// | KEYED = 26.
constexpr std::uint8_t CHUNK_START = 1, CHUNK_END = 2, PARENT = 4, ROOT = 8, KEYED = 16;

// The 48 public inputs match the frame's public-input count: words 0..7 are the job key, 8..15 the
// jackpot key, and the rest stay zero.
std::vector<F> public_inputs(const Words8& job_key, const Words8& jackpot_key) {
    std::vector<F> pi(48);
    for (std::size_t i = 0; i < 8; ++i) {
        pi[i] = F(job_key[i]);
        pi[8 + i] = F(jackpot_key[i]);
    }
    return pi;
}

// The chip's constraints on one row; checks the cursor's end and returns the
// output words.
template <class E>
std::array<typename E::Value, 8> eval_blake3_row(E& ev, std::span<const F> local, std::span<const F> next,
                                                 std::span<const F> pi) {
    // Control fields are read starting at column 14. The routing halves are then rebuilt from two
    // 13-bit limbs each (8192 = 2^13), so lo = local[46] + 2^13·local[47].
    RowView<const F> view(local, 14);
    auto ctl = chip::blake3::logic::Blake3ControlFields<F>::consume_fields(view);
    ctl.routing_lo = local[46] + F(8192) * local[47];
    ctl.routing_hi = local[48] + F(8192) * local[49];
    // The constraints read from FIRST_COLUMN onward, so the view is moved there after the control
    // fields. The check that follows confirms that evaluation consumed exactly up to END_COLUMN.
    // Cells 59..66 are the row's eight message bytes.
    view.set_pos(chip::blake3::constraints::FIRST_COLUMN);
    const auto frame = Frame::from_values(local, next, pi);
    const auto out = chip::blake3::constraints::eval_constraints(ev, frame, view, ctl, local.subspan(59, 8));
    EXPECT_EQ(view.pos(), chip::blake3::constraints::END_COLUMN);
    return out;
}

// The row's output words are discarded; only the recorded constraint values per row are kept.
std::vector<RowResult> eval_all(const std::vector<TraceRow>& rows, std::span<const F> pi) {
    return evaluate_rows(rows, [&](RecordingEvaluator<F>& ev, RowView<const F>& view, std::span<const F> next,
                                   std::size_t) { eval_blake3_row(ev, view.row(), next, pi); });
}

// Reads eight consecutive cells as 32-bit words from their canonical values.
Words8 words_of(const TraceRow& row, std::size_t start) {
    Words8 w{};
    for (std::size_t i = 0; i < 8; ++i) w[i] = static_cast<std::uint32_t>(row[start + i].canonical());
    return w;
}

// A null key gives the plain hash; otherwise key points at 32 key bytes. The 32-byte digest is
// converted to eight words for comparison with trace cells.
Words8 library_hash(std::span<const std::uint8_t> data, const std::uint8_t* key) {
    blake3_hasher h;
    if (key) {
        blake3_hasher_init_keyed(&h, key);
    } else {
        blake3_hasher_init(&h);
    }
    blake3_hasher_update(&h, data.data(), data.size());
    std::array<std::uint8_t, 32> out{};
    blake3_hasher_finalize(&h, out.data(), out.size());
    return lb::words_from_bytes(out);
}

std::array<std::uint8_t, 32> key_bytes(const Words8& w) { return lb::bytes_from_words(w); }

// Each byte is the low 8 bits of one 64-bit draw, so a fixed seed gives fixed data.
std::vector<std::uint8_t> random_bytes(std::mt19937_64& rng, std::size_t n) {
    std::vector<std::uint8_t> v(n);
    for (auto& b : v) b = static_cast<std::uint8_t>(rng());
    return v;
}

Words8 random_words(std::mt19937_64& rng) {
    Words8 w{};
    for (auto& x : w) x = static_cast<std::uint32_t>(rng());
    return w;
}

// One block of `data` (zero-filled to 64 bytes) as the chip's message bytes.
std::array<std::uint8_t, 64> block_of(std::span<const std::uint8_t> data) {
    // Callers pass at most 64 bytes. A 40-byte tail leaves bytes 40..63 zero.
    std::array<std::uint8_t, 64> b{};
    std::copy(data.begin(), data.end(), b.begin());
    return b;
}

TEST(Blake3Air, Xor32AndPacking) {
    RecordingEvaluator<F> ev(F(1), F(0), F(1));
    std::array<F, 32> ones, zeros{};
    ones.fill(F(1));
    // Bits are packed as a 32-bit word: all ones xor all zeros gives 0xFFFFFFFF, and equal inputs
    // give 0. Inputs of unequal length (31 against 32) panic.
    EXPECT_EQ(air::xor_32(ev, std::span<const F>(ones), std::span<const F>(zeros)), F(0xFFFFFFFFu));
    EXPECT_EQ(air::xor_32(ev, std::span<const F>(ones), std::span<const F>(ones)), F(0));
    EXPECT_EQ(air::packed(ev, std::span<const F>{}), F(0));
    EXPECT_THROW(air::xor_32(ev, std::span<const F>(ones).first(31), std::span<const F>(ones)), platform::Panic);
    // With cond = 0 only booleanity remains, and a bit of 2 still fails.
    std::array<F, 32> b{};
    b[5] = F(2);
    ev.values.clear();
    air::xor_32_shift_if(ev, F(12345), std::span<const F>(ones), std::span<const F>(b), F(0), 16);
    ASSERT_EQ(ev.values.size(), 33u);
    // The booleanity value of a bit equal to 2 is 2·(2−1) = 2. The 33rd value, the conditioned
    // equality, is zero because cond is 0.
    EXPECT_EQ(ev.values[5], F(2));
    EXPECT_EQ(ev.values[32], F(0));
}

std::array<F, 32> bits_of(std::uint32_t w) {
    std::array<F, 32> b{};
    for (std::size_t i = 0; i < 32; ++i) b[i] = F((w >> i) & 1);
    return b;
}

// half_g with a = b = m = 0xFFFFFFFF (c, d zero): the reduced sum passes with
// a carry of 2; the unreduced sum passes the carry constraint but not the XOR
// equality, which bounds a' below 2^32; a carry of 3 fails the carry.
TEST(Blake3Air, HalfGCarryBounds) {
    // a = b = m = 2^32−1 gives a sum of 3·2^32−3 = 2·2^32 + 0xFFFFFFFD, which is a' = 0xFFFFFFFD
    // with a carry of 2. With d zero, d' = rotr(a', 16).
    const std::uint32_t max = 0xFFFFFFFFu;
    const auto bb = bits_of(max), zero = bits_of(0);
    const auto d2 = bits_of(std::rotr(0xFFFFFFFDu, 16));
    auto run = [&](std::uint64_t a2) {
        RecordingEvaluator<F> ev(F(1), F(0), F(1));
        air::half_g(ev, F(max), std::span<const F>(bb), F(0), std::span<const F>(zero), F(max), false, F(a2),
                    std::span<const F>(zero), F(0xFFFFFFFDu), std::span<const F>(d2), F(1));
        EXPECT_EQ(ev.values.size(), air::HALF_G_CONSTRAINTS);
        return ev.values;
    };
    const auto ok = run(0xFFFFFFFDu);
    // Only the first 34 values are checked; these include value 0 and value 33, the two that the
    // unreduced run tells apart.
    const std::vector<F> c_fixed(ok.begin(), ok.begin() + 34);
    EXPECT_EQ(first_nonzero({{0, c_fixed}}), -1);
    const auto unreduced = run(3ull * max);
    EXPECT_EQ(unreduced[0], F(0));
    EXPECT_NE(unreduced[33], F(0));
    // 3·max − 3·2^32 is −3, which wraps in uint64; it is the a' that a carry of 3 would require,
    // and value 0 rejects it.
    EXPECT_NE(run(3ull * max - 3 * (1ull << 32))[0], F(0));
}

TEST(Blake3Air, InitStateTweakBits) {
    // A first-row state for cv = IV, counter 2^40 + 5, block length 64, flags 27.
    chip::blake3::blake3_compress::State s{};
    for (std::size_t i = 0; i < 8; ++i) s[i] = lb::IV[i];
    for (std::size_t i = 0; i < 4; ++i) s[8 + i] = air::IV_LOW[i];
    s[12] = 5;
    s[13] = 1u << 8;
    s[14] = 64;
    s[15] = 27;
    auto check = [&](const chip::blake3::blake3_compress::State& st, std::uint64_t t, F cond) {
        std::vector<F> row(264);
        chip::blake3::trace::write_blake3_state(std::span<F>(row), 0, st);
        RowView<const F> view{std::span<const F>(row)};
        const auto rec = view.consume_blake3_state();
        std::array<F, 8> cv{};
        for (std::size_t i = 0; i < 8; ++i) cv[i] = F(lb::IV[i]);
        RecordingEvaluator<F> ev(F(1), F(0), F(1));
        air::verify_init_state(ev, rec, cond, std::span<const F>(cv), F(t));
        EXPECT_EQ(ev.values.size(), air::INIT_STATE_CONSTRAINTS);
        return first_nonzero({{0, ev.values}});
    };
    // The tweak is packed as counter low (bits 0..31), counter high (from bit 32), flags (from 48)
    // and block length (from 56). Counter 2^40 + 5 splits into low word 5 and high word 2^8.
    const std::uint64_t t = 5 + (std::uint64_t{1 << 8} << 32) + (std::uint64_t{27} << 48) + (std::uint64_t{64} << 56);
    EXPECT_EQ(check(s, t, F(1)), -1);
    auto high = s;
    high[13] = 1u << 16;  // counter high word beyond 16 bits
    EXPECT_NE(check(high, t, F(1)), -1);
    EXPECT_EQ(check(high, t + 1, F(0)), -1);  // no condition, nothing constrained
}

// A keyed two-block chunk (the second block chained and shorter), the
// jackpot compression and padding rows.
struct SmallTrace {
    // 32 rows with eight per compression: block one in rows 0..7, block two in 8..15 chained from
    // row 7, the jackpot in 16..23, and padding in 24..31. The 104 data bytes split into 64 + 40,
    // hence block length 40.
    Blake3Rows t{32};
    Words8 job_key, jackpot_key;
    std::vector<std::uint8_t> data;
    std::array<std::uint32_t, 16> jackpot_words{};
    std::vector<F> pi;

    explicit SmallTrace(std::uint64_t seed) {
        std::mt19937_64 rng(seed);
        job_key = random_words(rng);
        jackpot_key = random_words(rng);
        data = random_bytes(rng, 104);
        for (auto& w : jackpot_words) w = static_cast<std::uint32_t>(rng());
        t.block(0, block_of(std::span(data).first(64)), Tweak{0, 64, CHUNK_START | KEYED, 0});
        t.block(8, block_of(std::span(data).subspan(64)), Tweak{0, 40, CHUNK_END | ROOT | KEYED, 0}, 7);
        t.jackpot(16, jackpot_words);
        t.fill(job_key, jackpot_key);
        pi = public_inputs(job_key, jackpot_key);
    }
};

TEST(Blake3Chip, KeyedChunkAndJackpotMatchTheLibrary) {
    SmallTrace s(1);
    // The chunk's keyed hash under the job key appears on the last row of the second block.
    EXPECT_EQ(words_of(s.t.rows[15], 1184), library_hash(s.data, key_bytes(s.job_key).data()));
    std::array<std::uint8_t, 64> msg{};
    // The jackpot words are serialized little-endian, then hashed under the jackpot key and
    // compared at row 23.
    for (std::size_t i = 0; i < 16; ++i) {
        for (std::size_t b = 0; b < 4; ++b) msg[4 * i + b] = static_cast<std::uint8_t>(s.jackpot_words[i] >> (8 * b));
    }
    EXPECT_EQ(words_of(s.t.rows[23], 1184), library_hash(msg, key_bytes(s.jackpot_key).data()));

    const auto results = eval_all(s.t.rows, s.pi);
    std::size_t row = 0;
    EXPECT_EQ(first_nonzero(results, &row), -1) << "row " << row;
    for (const auto& r : results) EXPECT_EQ(r.values.size(), chip::blake3::constraints::TOTAL_CONSTRAINTS);
    // 90 + 1096 + 78 = 1264 values per row.
    EXPECT_EQ(chip::blake3::constraints::TOTAL_CONSTRAINTS, 90u + 1096 + 78);
    // The constraint side computes the same outputs as the filler wrote.
    RecordingEvaluator<F> ev = recorder_for_row(15, 32);
    const auto out = eval_blake3_row(ev, std::span<const F>(s.t.rows[15]), std::span<const F>(s.t.rows[16]), s.pi);
    // The output computed on the constraint side must equal the filler's output cells, not only
    // satisfy the constraints.
    for (std::size_t i = 0; i < 8; ++i) EXPECT_EQ(out[i], s.t.rows[15][1184 + i]);
}

TEST(Blake3Chip, TreeAndPlainHashesMatchTheLibrary) {
    std::mt19937_64 rng(7);
    // Keyed hash of 2058 bytes: two full 16-block chunks, a one-block chunk,
    // the (non-root) parent of the first two and the root parent above it;
    // the parents import their children's outputs as window words 8..15.
    const Words8 key = random_words(rng);
    // 2058 = 2·1024 + 10 bytes. A chunk is 16 blocks of 8 rows, so chunk c block b starts at row
    // 128c + 8b. Every block except each chunk's first chains from the row before it.
    const auto data = random_bytes(rng, 2058);
    Blake3Rows t(512);
    for (std::size_t c = 0; c < 2; ++c) {
        for (std::size_t b = 0; b < 16; ++b) {
            const std::size_t s = 128 * c + 8 * b;
            const std::uint32_t flags = KEYED | (b == 0 ? CHUNK_START : 0) | (b == 15 ? CHUNK_END : 0);
            t.block(s, block_of(std::span(data).subspan(1024 * c + 64 * b, 64)),
                    Tweak{static_cast<std::uint32_t>(c), 64, flags, 0},
                    b == 0 ? std::nullopt : std::optional<std::size_t>(s - 1));
        }
    }
    // The 10-byte third chunk has counter 2 and starts and ends its chunk.
    t.block(256, block_of(std::span(data).subspan(2048)), Tweak{2, 10, KEYED | CHUNK_START | CHUNK_END, 0});
    // The parent at 264 takes the outputs ending on rows 127 and 255. The root at 272 takes that
    // parent's row 271 and the third chunk's row 263, and its output lands on row 279.
    t.parent(264, 127, 255, Tweak{0, 64, KEYED | PARENT, 0});
    t.parent(272, 271, 263, Tweak{0, 64, KEYED | PARENT | ROOT, 0});
    t.fill(key, key);
    EXPECT_EQ(words_of(t.rows[279], 1184), library_hash(data, key_bytes(key).data()));
    const auto pi = public_inputs(key, key);
    std::size_t row = 0;
    EXPECT_EQ(first_nonzero(eval_all(t.rows, pi), &row), -1) << "row " << row;

    Blake3Rows plain(16);
    plain.block(0, block_of(std::span(data).first(50)), Tweak{0, 50, CHUNK_START | CHUNK_END | ROOT, 0});
    // The IV stands in as the key words for the unkeyed hash, with no KEYED flag in the tweak.
    plain.fill(lb::IV, lb::IV);
    EXPECT_EQ(words_of(plain.rows[7], 1184), library_hash(std::span(data).first(50), nullptr));
    EXPECT_EQ(first_nonzero(eval_all(plain.rows, public_inputs(lb::IV, lb::IV)), &row), -1) << "row " << row;
}

// The routing checks (the chip's last two constraints) tie the row's two
// message words to the 26-bit halves of the routing word; a first word of
// 2^26 or more cannot match.
TEST(Blake3Chip, RoutingChecks) {
    const SmallTrace base(5);
    auto routing_values = [&](std::uint32_t w0, std::uint32_t w1, std::uint64_t lo, std::uint64_t hi) {
        auto row = base.t.rows[2];
        for (std::size_t j = 0; j < 4; ++j) {
            // Both words are written little-endian into message bytes 59..62 and 63..66.
            row[59 + j] = F((w0 >> (8 * j)) & 0xFF);
            row[63 + j] = F((w1 >> (8 * j)) & 0xFF);
        }
        row[26] = row[27] = F(1);
        // Each routing half is split into 13-bit limbs, matching the recombination in
        // eval_blake3_row.
        row[46] = F(lo & 0x1FFF);
        row[47] = F(lo >> 13);
        row[48] = F(hi & 0x1FFF);
        row[49] = F(hi >> 13);
        auto ev = recorder_for_row(2, 32);
        eval_blake3_row(ev, std::span<const F>(row), std::span<const F>(base.t.rows[3]), base.pi);
        const std::size_t n = ev.values.size();
        return std::make_pair(ev.values[n - 2], ev.values[n - 1]);
    };
    EXPECT_EQ(routing_values(0x0123456, 0x3FFFFFF, 0x0123456, 0x3FFFFFF), std::make_pair(F(0), F(0)));
    EXPECT_NE(routing_values(0x0123457, 0x3FFFFFF, 0x0123456, 0x3FFFFFF).first, F(0));
    EXPECT_NE(routing_values(0x0123456, 0x3FFFFFE, 0x0123456, 0x3FFFFFF).second, F(0));
    const std::uint32_t big = (1u << 26) + 5;
    // For big = 2^26 + 5 the 26-bit half is 5, which cannot equal the full word, so the first
    // check fails.
    EXPECT_NE(routing_values(big, 0, big & 0x3FFFFFF, 0).first, F(0));
}

TEST(Blake3Chip, AllPaddingTrace) {
    Blake3Rows t(8);
    const Words8 key = {1, 2, 3, 4, 5, 6, 7, 8};
    t.fill(key, key);
    for (const auto& row : t.rows) {
        // Padding rows carry the key in columns 120..127, and columns 79..119 are zero except
        // column 95.
        EXPECT_EQ(words_of(row, 120), key);
        for (std::size_t c = 79; c < 120; ++c) {
            if (c != 95) {
                EXPECT_EQ(row[c], F(0)) << c;
            }
        }
    }
    EXPECT_EQ(first_nonzero(eval_all(t.rows, public_inputs(key, key))), -1);
}

TEST(Blake3Chip, FullCompressionWithoutTweakStopsTheFiller) {
    Blake3Rows t(8);
    std::array<std::uint8_t, 64> zeros{};
    t.block(0, zeros, Tweak{});
    // A full compression record whose tweak flag is cleared makes fill panic.
    t.records[0].has_tweak = 0;
    EXPECT_THROW(t.fill(Words8{}, Words8{}), platform::Panic);
}

// Single-cell changes of each kind of column break at least one constraint.
TEST(Blake3Chip, SingleCellMutationsAreCaught) {
    const SmallTrace base(3);
    struct Case {
        const char* what;
        std::size_t row, col;
        std::uint64_t delta;
    };
    const std::vector<Case> cases = {
        {"window word", 3, 85, 1},           {"window word (last row)", 7, 79, 1},
        {"import address / tweak", 1, 95, 1}, {"imported cv", 8, 96, 1},
        {"round message", 4, 110, 1},        {"chaining value", 2, 121, 1},
        {"state a word (group 0)", 3, 129, 1}, {"state b bit (group 1)", 5, 400, 1},
        {"state c word (group 2)", 2, 790, 1}, {"state d bit (group 3)", 6, 1100, 1},
        {"carry word + 2^32", 4, 656, 1ull << 32}, {"closing row group 3", 15, 1000, 1},
        {"initial counter bit", 0, 264, 1},  {"output word", 6, 1186, 1},
        {"final output word", 23, 1190, 1},  {"message byte", 2, 61, 1},
        {"jackpot word", 23, 1295, 1},       {"padding row state", 28, 300, 1},
    };
    for (const auto& c : cases) {
        auto rows = base.t.rows;
        // Each case adds delta to one cell of a fresh copy. The carry case adds 2^32 so the word
        // changes by a full wrap.
        rows[c.row][c.col] += F(c.delta);
        EXPECT_NE(first_nonzero(eval_all(rows, base.pi)), -1) << c.what;
    }
    // A public-input key word (the chaining value of a keyed first row).
    auto pi = base.pi;
    // Public input 3 is job key word 3, which the keyed first row uses as its chaining value.
    pi[3] += F(1);
    EXPECT_NE(first_nonzero(eval_all(base.t.rows, pi)), -1);
}

}  // namespace
