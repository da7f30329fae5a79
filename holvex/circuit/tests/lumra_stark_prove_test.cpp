// The mining STARK proved natively: a mined block's proof accepted by the
// test verifier, and tampered traces caught by the pre-check and, with the
// pre-check off, rejected by the verifier.
#include <gtest/gtest.h>

#include "holvex/circuit/lumra_prove.hpp"
#include "holvex/circuit/lumra_stark.hpp"
#include "holvex/circuit/lumra_trace.hpp"
#include "holvex/circuit/tests/lumra_stark_support.hpp"
#include "trovek/plonk/config.hpp"
#include "vindra/prover.hpp"
#include "vindra/tests/stark_verifier.hpp"
#include "vindra/trace_check.hpp"

namespace holvex::circuit {
namespace {

using lumra_stark::LumraStark;
using trovek::field::PolynomialValues;
using trovek::fri::reduction_strategies::ConstantArityBits;
using C = trovek::plonk::config::PoseidonGoldilocksConfig;
using F = trovek::field::GoldilocksField;

// The same digest is used to prove and to verify. The transcripts diverge if the two differ.
const std::array<F, 4> kDigest = {F(5), F(6), F(7), F(8)};

// Shared by the prover and the test verifier, so both run with the same FRI parameters and
// preprocessed indices.
vindra::config::StarkConfig stark_config() {
    return vindra::config::StarkConfig{100, 3, trovek::fri::FriConfig{1, 4, 0, ConstantArityBits{4, 5}, 28},
                                       LumraStark::preprocessed_indices()};
}

// With check = false, the prover skips the native pre-check and proves a broken trace anyway, so
// that the verifier's rejection can be tested.
vindra::prover::ProveOptions options(bool check) {
    vindra::prover::ProveOptions o;
    o.check_trace = check;
    o.fri.deterministic_pow = true;
    return o;
}

// The 8 x 8 block with k = 256 and rank 32 under the 4 x 4 tile patterns, which is also
// HonestTrace's tile_4x4_rank_32_v2 case.
test_support::MinedBlock small_block(bool salted) {
    return test_support::mine_block(8, 8, 256, 32, test_support::pattern(1, 2, 4, 2), test_support::pattern(1, 4),
                                    salted);
}

// Recomputes the preprocessed columns from the compiled statement, not from the trace, and runs
// the test verifier. Success is an empty status.
platform::Status verify(const vindra::proof::StarkProofWithPublicInputs<C>& proof, std::size_t bits,
                        const api::proof_utils::CompiledPublicParams& compiled) {
    const auto pre = LumraStark::preprocessed_columns(compiled);
    if (!pre) return std::unexpected(pre.error());
    const auto r = vindra::testing::verify_stark_proof<C>(LumraStark{}, stark_config(), proof, kDigest, bits, *pre);
    if (!r) return std::unexpected(r.error());
    return {};
}

// Versions 2 and 3: a block mined by the miner, proved from its parsed
// statement, accepted by the test verifier.
TEST(LumraStarkProof, MinedBlocksRoundTrip) {
    for (const bool salted : {false, true}) {
        SCOPED_TRACE(salted ? "version 3" : "version 2");
        const auto block = small_block(salted);
        trovek::util::timing::TimingTree timing;
        const auto proved = lumra_prove::prove_statement<C>(block.public_params, block.private_params, stark_config(),
                                                            kDigest, timing, options(true));
        ASSERT_TRUE(proved.has_value()) << proved.error().message();
        // Even this small block pads to 2^13 rows, because degree bits never fall below 13.
        EXPECT_EQ(proved->degree_bits, 13u);
        const auto compiled = block.public_params.compile();
        const auto ok = verify(proved->proof, proved->degree_bits, compiled);
        EXPECT_TRUE(ok.has_value()) << ok.error().message();
    }
}

struct Tamper {
    const char* name;
    // Row and column of the cell to change. For a public input, column is its index.
    std::size_t row;  // in the trace; ignored for public inputs
    std::size_t column;
    bool public_input;
};

// One cell per category: each breaks a constraint or a lookup, is caught by
// the pre-check, and the proof made without it is rejected.
TEST(LumraStarkProof, TamperedTracesAreCaught) {
    const auto block = small_block(false);
    const auto config = lumra_stark::LumraStarkConfig::create(block.public_params);
    ASSERT_TRUE(config.has_value());
    const auto lookups = LumraStark{}.lookups();
    // The trace is generated with empty initial accumulators. Each case below works on its own
    // copy.
    const auto honest = lumra_trace::generate_trace({}, *config, lookups, block.public_params, block.private_params);
    ASSERT_TRUE(honest.has_value());
    std::size_t matrix_row = 0;
    while (honest->rows[matrix_row][23] != F(1)) ++matrix_row;
    const Tamper cases[] = {
        {"control word (11)", 4, 11, false},
        {"routing word (45)", 4, 45, false},
        {"packed noise (67)", matrix_row, 67, false},
        {"import or tweak (95)", 1, 95, false},
        {"matmul address (1193)", 4, 1193, false},
        {"hash A input", 0, 16, true},
        {"hash B input", 0, 31, true},
        {"jackpot hash input", 0, 40, true},
        {"noise digit", matrix_row, 68, false},
        {"accumulator", 3, 1280, false},
        {"BLAKE3 state bit", 2, 132, false},
        {"jackpot bit", 40, 1304, false},
        {"multiplicity", 0, 1, false},
    };
    const auto compiled = block.public_params.compile();
    for (const auto& t : cases) {
        SCOPED_TRACE(t.name);
        auto trace = *honest;
        if (t.public_input) {
            // Raising a public input leaves the trace rows consistent with the old value, so the
            // public-input constraints break.
            trace.public_inputs[t.column] += F(1);
        } else {
            F& cell = trace.rows[t.row][t.column];
            // 0 becomes 1, 1 becomes 0, and any other value goes up by one. The cell always
            // changes, and bit cells stay bits. For example, 5 becomes 6.
            cell = cell.is_zero() ? F(1) : (cell == F(1) ? F(0) : cell + F(1));
        }
        auto cols = lumra_trace::to_columns(trace.rows);
        // The native pre-check must report the broken constraint or lookup.
        EXPECT_FALSE(vindra::trace_check::check_trace(LumraStark{}, cols, trace.public_inputs).has_value());
        trovek::util::timing::TimingTree timing;
        // The pre-check is off, so proving succeeds on the tampered trace and the test verifier is
        // the one that must reject it.
        const auto proved = vindra::prover::prove_and_get_zeta<C>(LumraStark{}, stark_config(), std::move(cols),
                                                                  trace.public_inputs, timing, kDigest, options(false));
        ASSERT_TRUE(proved.has_value()) << proved.error().message();
        // 13 is the degree bits MinedBlocksRoundTrip sees for this block.
        EXPECT_FALSE(verify(proved->first, 13, compiled).has_value());
    }
}

}  // namespace
}  // namespace holvex::circuit
