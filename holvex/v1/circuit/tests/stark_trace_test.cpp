// Version-1 traces of honest jobs: every constraint vanishes and every lookup
// balances (the framework's pre-check), the public hashes are the BLAKE3
// library's, single-cell changes are caught, and values outside their tables
// are refused before proving.
#include <gtest/gtest.h>

#include <blake3.h>

#include <cstring>

#include "holvex/ffi/mine.hpp"
#include "holvex/v1/api/plain_proof.hpp"
#include "holvex/v1/api/sanity_checks.hpp"
#include "holvex/v1/api/tests/fixtures.hpp"
#include "holvex/v1/circuit/chip/jackpot/helper.hpp"
#include "holvex/v1/circuit/lumra_noise.hpp"
#include "holvex/v1/circuit/lumra_trace.hpp"
#include "platform/panic.hpp"
#include "trovek/plonk/config.hpp"
#include "vindra/prover.hpp"
#include "vindra/tests/stark_verifier.hpp"
#include "vindra/prover_steps.hpp"
#include "vindra/trace_check.hpp"

namespace holvex::v1::circuit {
namespace {

namespace fx = api::proof::testing_fixtures;
using F = trovek::field::GoldilocksField;
using lumra_stark::LumraStark;
using lumra_trace::Trace;

// Bundles a mined block's parsed plain proof, the statement compiled from it and the LumraStark
// built from that statement; make_fixture fills them in that order because each is derived from
// the one before.
struct Fixture {
    api::plain_proof::ParsedPlainProof parsed;
    api::proof_utils::CompiledStatement statement;
    LumraStark stark;
};


// Work h w k = 2^15; nbits 0x20000020 scales to the bound 2^252, so one tile
// in 16 is a jackpot.
api::proof::IncompleteBlockHeader mining_header() {
    // Starts from the shared fixture header and changes only nbits.
    auto header = fx::header();
    header.nbits = 0x20000020;
    return header;
}

// A block mined by the engine (k = 1024, rank 64, a 4 x 8 tile of 64 x 64
// matrices), parsed and compiled.
Fixture make_fixture() {
    const auto header = mining_header();
    // The same header value goes to the miner here and to the parser below.
    const auto plain = holvex::ffi::mine::mine(64, 64, 1024, header, fx::current_config(fx::config(1024, 64, 4, 8)),
                                               std::nullopt, false, false);
    // EXPECT_TRUE rather than ASSERT_TRUE, because gtest's ASSERT macros can only appear in
    // functions returning void and this one returns a Fixture.
    EXPECT_TRUE(plain.has_value()) << plain.error().message();
    auto parsed = api::plain_proof::parse_plain_proof_compiled(header, *plain);
    EXPECT_TRUE(parsed.has_value()) << parsed.error().message();
    // The statement and stark start empty and are filled below, since both come from the parsed
    // proof moved in here.
    Fixture f{std::move(*parsed), {}, {}};
    // Compiles from f.parsed, because the local parsed result has already been moved from.
    f.statement = f.parsed.statement.compile();
    auto stark = lumra_stark::new_lumra_stark(f.statement);
    EXPECT_TRUE(stark.has_value()) << stark.error().message();
    f.stark = std::move(*stark);
    return f;
}

platform::Status check(const LumraStark& stark, const Trace& trace) {
    // Turns the row-major trace into the per-column values the framework checks; COLUMNS fixes the
    // width at compile time.
    const auto columns = vindra::prover::trace_rows_to_poly_values<lumra_layout::COLUMNS>(std::span(trace.rows));
    // Evaluates every constraint and lookup over the columns with the trace's own public inputs; a
    // Status holding a value means all of them hold, and otherwise its error says which failed.
    return vindra::trace_check::check_trace(stark, columns, std::span<const F>(trace.public_inputs));
}

// Turns eight field words into 32 bytes, each word taken as its low 32 bits and written
// little-endian: a word with canonical value 0x04030201 becomes bytes 01 02 03 04. The span must
// hold at least eight words.
std::array<std::uint8_t, 32> words_to_bytes(std::span<const F> words) {
    std::array<std::uint8_t, 32> out{};
    for (std::size_t i = 0; i < 8; ++i) {
        const auto w = static_cast<std::uint32_t>(words[i].canonical());
        for (std::size_t b = 0; b < 4; ++b) out[4 * i + b] = static_cast<std::uint8_t>(w >> (8 * b));
    }
    return out;
}

class V1Trace : public ::testing::Test {
protected:
    // Mines, parses and generates the trace once for the whole suite; the tests read these shared
    // objects, and the single-cell test copies the trace before changing it.
    static void SetUpTestSuite() {
        fixture_ = new Fixture(make_fixture());
        auto t = lumra_trace::generate_trace(fixture_->stark, fixture_->parsed.statement, fixture_->parsed.private_params);
        ASSERT_TRUE(t.has_value()) << t.error().message();
        trace_ = new Trace(std::move(*t));
    }
    // The trace is deleted before the fixture it was generated from.
    static void TearDownTestSuite() {
        delete trace_;
        delete fixture_;
    }
    static Fixture* fixture_;
    static Trace* trace_;
};
Fixture* V1Trace::fixture_ = nullptr;
Trace* V1Trace::trace_ = nullptr;

TEST_F(V1Trace, HonestTraceSatisfiesEveryConstraintAndLookup) {
    // 8192 = 2^13 rows, the length that the verifier's degree-bits argument 13 below assumes.
    ASSERT_EQ(trace_->rows.size(), 8192u);
    const auto st = check(fixture_->stark, *trace_);
    EXPECT_TRUE(st.has_value()) << st.error().message();
}

TEST_F(V1Trace, PublicInputsAreTheLibraryHashes) {
    const auto& pi = trace_->public_inputs;
    const auto& compiled = fixture_->statement.compiled;
    // The public inputs are read as five 8-word groups: words 0-7 the job key, 8-15 the second
    // noise seed, 16-23 hash_a, 24-31 hash_b and 32-39 the jackpot hash.
    EXPECT_EQ(words_to_bytes(std::span(pi).subspan(16, 8)), fixture_->parsed.statement.hash_a);
    EXPECT_EQ(words_to_bytes(std::span(pi).subspan(24, 8)), fixture_->parsed.statement.hash_b);
    EXPECT_EQ(words_to_bytes(std::span(pi).subspan(0, 8)), compiled.job_key);
    EXPECT_EQ(words_to_bytes(std::span(pi).subspan(8, 8)), compiled.noise_seeds.second);

    // The jackpot hash: the native transcript hashed by the BLAKE3 library
    // under the second seed.
    const auto noise = lumra_noise::compute_noise(compiled);
    const auto& priv = fixture_->parsed.private_params;
    const auto transcript = chip::jackpot::helper::compute_jackpot(compiled, priv.s_a, priv.s_b, noise);
    std::array<std::uint8_t, 64> msg{};
    // Packs the 16 transcript words little-endian into the 64-byte message, the same byte order
    // words_to_bytes reads back; the uint8_t cast keeps only the shifted low byte.
    for (std::size_t i = 0; i < 16; ++i) {
        for (std::size_t b = 0; b < 4; ++b) msg[4 * i + b] = static_cast<std::uint8_t>(transcript[i] >> (8 * b));
    }
    blake3_hasher h;
    // Keyed mode, with the 32-byte second seed as the key.
    blake3_hasher_init_keyed(&h, compiled.noise_seeds.second.data());
    blake3_hasher_update(&h, msg.data(), msg.size());
    std::array<std::uint8_t, 32> expected{};
    blake3_hasher_finalize(&h, expected.data(), expected.size());
    EXPECT_EQ(words_to_bytes(std::span(pi).subspan(32, 8)), expected);

    // The mined tile is a jackpot: its hash meets the header's target.
    auto statement = fixture_->parsed.statement;
    // The copy carries the library's hash, so the difficulty check judges that value rather than
    // the one parsed from the proof.
    statement.hash_jackpot = expected;
    EXPECT_TRUE(api::sanity_checks::check_jackpot_difficulty_with_nbits(statement, false, 0).has_value());

    // The transcript words of the jackpot compression's last row are the
    // native transcript.
    const std::uint64_t p = lumra_trace::used_rows(compiled);
    for (std::size_t i = 0; i < 16; ++i) {
        EXPECT_EQ(trace_->rows[p - 1][lumra_layout::COL_JACKPOT_WORDS + i].canonical(), transcript[i]) << i;
    }
}

TEST_F(V1Trace, SingleCellChangesAreCaught) {
    const std::uint64_t p = lumra_trace::used_rows(fixture_->statement.compiled);
    struct Case {
        const char* what;
        std::size_t row;
        std::size_t col;
    };
    // Each case adds one to a single cell; row 8191 is the last row of the 8192-row trace, and the
    // jackpot-word case uses the row p - 1 found above.
    const Case cases[] = {
        {"window word", 10, 80},
        {"round-state bit", 10, 130},
        {"carry word (first state a0)", 9, 122},
        {"control flag", 5, 20},
        {"message byte", 3, 53},
        {"jackpot buffer", 40, 1278},
        {"jackpot word", p - 1, 1285},
        {"matmul pack", 3, 1194},
        {"matmul accumulator", 3, 1274},
        {"noise digit", 2, 62},
        {"row counter", 100, 44},
        {"output word", 7, 1178},
        {"table value", 300, 2},
        {"multiplicity", 8191, 1},
    };
    for (const auto& c : cases) {
        // A fresh copy for each case, so only one cell differs from the honest trace.
        Trace bad = *trace_;
        bad.rows[c.row][c.col] += F::one();
        const auto st = check(fixture_->stark, bad);
        EXPECT_FALSE(st.has_value()) << c.what;
    }
    // A changed public hash is caught by the closing constraints.
    Trace bad = *trace_;
    // Word 33 lies in the jackpot-hash group, words 32-39.
    bad.public_inputs[33] += F::one();
    EXPECT_FALSE(check(fixture_->stark, bad).has_value());
}

// The STARK configuration of a 2^13-row version-1 trace: 120-bit security,
// three challenges, rate 2 below 2^15 rows, caps of height 5, 18 bits of
// proof of work, arity 4 while more than 7 degree bits remain.
vindra::config::StarkConfig v1_config() {
    // The last field copies the layout's preprocessed column list into the configuration.
    return vindra::config::StarkConfig{
        120, 3, trovek::fri::FriConfig{2, 5, 18, trovek::fri::reduction_strategies::ConstantArityBits{4, 7}, 51},
        std::vector<std::size_t>(lumra_layout::PREPROCESSED.begin(), lumra_layout::PREPROCESSED.end())};
}

TEST_F(V1Trace, NativeProofIsAcceptedByTheTestVerifier) {
    using C = trovek::plonk::config::PoseidonGoldilocksConfig;
    const auto cfg = v1_config();
    auto columns = vindra::prover::trace_rows_to_poly_values<lumra_layout::COLUMNS>(std::span(trace_->rows));
    trovek::util::timing::TimingTree timing;
    // On success, first is the proof and second is the value compared below against what the
    // verifier returns.
    const auto proved = vindra::prover::prove_and_get_zeta_with_digest_list<C>(
        fixture_->stark, cfg, std::move(columns), std::span<const F>(trace_->public_inputs), timing, {});
    ASSERT_TRUE(proved.has_value()) << proved.error().message();
    const auto expected = LumraStark::preprocessed_columns(fixture_->statement.compiled);
    ASSERT_TRUE(expected.has_value()) << expected.error().message();
    const auto verified =
        vindra::testing::verify_stark_proof<C>(fixture_->stark, cfg, proved->first, {}, 13, *expected);
    ASSERT_TRUE(verified.has_value()) << verified.error().message();
    // The verifier must derive the same value the prover returned alongside the proof.
    EXPECT_EQ(*verified, proved->second);

    // Another job's public hash is rejected.
    auto forged = proved->first;
    // Changing one word of the jackpot-hash group in an otherwise valid proof must make
    // verification fail.
    forged.public_inputs[lumra_layout::PI_JACKPOT_HASH] += F::one();
    EXPECT_FALSE(vindra::testing::verify_stark_proof<C>(fixture_->stark, cfg, forged, {}, 13, *expected).has_value());
}

TEST(V1TraceMend, ValueOutsideItsTableIsAnErrorBeforeProving) {
    // A separate fixture, since the private parameters are changed here and the suite's shared
    // objects must stay honest.
    auto f = make_fixture();
    auto priv = f.parsed.private_params;
    priv.s_a[1][17] = 65;  // outside -64..64
    const auto t = lumra_trace::generate_trace(f.stark, f.parsed.statement, std::move(priv));
    ASSERT_FALSE(t.has_value());
    // The refusal must come from the table-membership check, identified by its message text.
    EXPECT_NE(t.error().message().find("does not contain"), std::string::npos) << t.error().message();
}

TEST(V1TraceMend, StripOfWrongLengthIsAnInternalFailure) {
    auto f = make_fixture();
    auto priv = f.parsed.private_params;
    // A strip one entry short is a shape error rather than a table miss: generate_trace throws
    // platform::Panic instead of returning an error.
    priv.s_b[0].pop_back();
    EXPECT_THROW((void)lumra_trace::generate_trace(f.stark, f.parsed.statement, std::move(priv)), platform::Panic);
}

}  // namespace
}  // namespace holvex::v1::circuit
