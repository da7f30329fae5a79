// Poseidon: published vectors, table anchors, and agreement of the reference
// definition, the scalar fast form, the field-form layers (base field and
// extension with zero second limb) and the batched kernels.
#include "trovek/hash/poseidon.hpp"

#include <gtest/gtest.h>

#include <random>

#include "trovek/field/quadratic_extension.hpp"
#include "trovek/hash/poseidon_circulant.hpp"
#include "trovek/hash/poseidon_kernels.hpp"

namespace poseidon_test {
namespace {

using trovek::field::GoldilocksField;
using trovek::field::QuadraticExtension;
using namespace trovek::hash::poseidon;
namespace c = trovek::hash::poseidon_constants;

// The Goldilocks order is 2^64 − 2^32 + 1. Any word at or above it is a non-canonical
// representative of a residue, and these tests feed such words in on purpose.
constexpr std::uint64_t P = GoldilocksField::ORDER;

State state_of(std::array<std::uint64_t, 12> v) {
    State s;
    for (std::size_t i = 0; i < 12; ++i) s[i] = GoldilocksField(v[i]);
    return s;
}

// Reduces each word into [0, P), so two states that hold equal residues compare equal as arrays
// even when their raw words differ.
std::array<std::uint64_t, 12> canonical(const State& s) {
    std::array<std::uint64_t, 12> out;
    for (std::size_t i = 0; i < 12; ++i) out[i] = s[i].canonical();
    return out;
}

// Random states mixing canonical words, arbitrary 64-bit words (many of them
// non-canonical) and values right at the edges.
std::vector<State> random_states(std::size_t n, std::uint64_t seed) {
    std::mt19937_64 rng(seed);
    const std::uint64_t edges[] = {0, 1, P - 1, P, P + 1, ~0ull, ~0ull - 1, 0xffffffffull, 1ull << 32};
    std::vector<State> out(n);
    for (std::size_t k = 0; k < n; ++k) {
        for (auto& x : out[k]) {
            // r % 4 picks one of four kinds of word with equal odds, and a second draw supplies
            // the value itself.
            const std::uint64_t r = rng();
            switch (r % 4) {
                case 0: x = GoldilocksField(rng() % P); break;
                case 1: x = GoldilocksField(rng()); break;
                // ~0ull − P + 1 is 2^32 − 1, so the offset lies in [0, 2^32 − 2] and the word in
                // [P, 2^64 − 2]: every word made here is non-canonical.
                case 2: x = GoldilocksField(P + rng() % (~0ull - P + 1)); break;
                default: x = GoldilocksField(edges[rng() % std::size(edges)]); break;
            }
        }
    }
    return out;
}

TEST(PoseidonTest, PublishedVectors) {
    const std::array<std::uint64_t, 12> zeros_out = {
        0x3c18a9786cb0b359, 0xc4055e3364a246c3, 0x7953db0ab48808f4, 0xc71603f33a1144ca,
        0xd7709673896996dc, 0x46a84e87642f44ed, 0xd032648251ee0b3c, 0x1c687363b207df62,
        0xdf8565563e8045fe, 0x40f5b37ff4254dae, 0xd070f637b431067c, 0x1792b1c4342109d7};
    // The all-zero state must give these twelve words from both the fast permutation and the
    // reference definition.
    EXPECT_EQ(canonical(Poseidon::poseidon(State{})), zeros_out);
    EXPECT_EQ(canonical(poseidon_reference(State{})), zeros_out);

    const auto out = canonical(Poseidon::poseidon(state_of({0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11})));
    // Only the first four output words are pinned, and the whole array is then held to the
    // reference definition.
    EXPECT_EQ(out[0], 0xd64e1e3efc5b8e9eull);
    EXPECT_EQ(out[1], 0x53666633020aaa47ull);
    EXPECT_EQ(out[2], 0xd40285597c6a8825ull);
    EXPECT_EQ(out[3], 0x613a4f81e81231d2ull);
    EXPECT_EQ(canonical(poseidon_reference(state_of({0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11}))), out);
}

TEST(PoseidonTest, TableAnchors) {
    // The first row of the circulant, and a diagonal that is 8 at index 0 and zero everywhere
    // else.
    EXPECT_EQ((std::array<std::uint64_t, 12>{17, 15, 41, 16, 2, 28, 13, 13, 39, 18, 34, 20}), c::MDS_CIRCULANT);
    EXPECT_EQ(c::MDS_DIAGONAL[0], 8u);
    for (std::size_t i = 1; i < 12; ++i) EXPECT_EQ(c::MDS_DIAGONAL[i], 0u);

    // These are the first and last three of 360 = 30 rounds × 12 words.
    EXPECT_EQ(c::ROUND_CONSTANTS[0], 0xb585f766f2144405ull);
    EXPECT_EQ(c::ROUND_CONSTANTS[1], 0x7746a55f43921ad7ull);
    EXPECT_EQ(c::ROUND_CONSTANTS[2], 0xb2fb0d31cee799b4ull);
    EXPECT_EQ(c::ROUND_CONSTANTS[357], 0xf172d73e004fc90dull);
    EXPECT_EQ(c::ROUND_CONSTANTS[358], 0xdfd1c4febcc81238ull);
    EXPECT_EQ(c::ROUND_CONSTANTS[359], 0xbc8dfb627fe558fcull);

    EXPECT_EQ(c::PARTIAL_FIRST_ROUND_CONSTANTS[0], 0x3cc3f892184df408ull);
    EXPECT_EQ(c::PARTIAL_FIRST_ROUND_CONSTANTS[1], 0xe993fd841e7e97f1ull);
    EXPECT_EQ(c::PARTIAL_FIRST_ROUND_CONSTANTS[10], 0x60936af96ee2f148ull);
    EXPECT_EQ(c::PARTIAL_FIRST_ROUND_CONSTANTS[11], 0xc33448feadc78f0cull);

    // Indices 0..120 span an 11 × 11 table, and its last entry is checked equal to its first.
    EXPECT_EQ(c::PARTIAL_INITIAL_MATRIX[0], 0x80772dc2645b280bull);
    EXPECT_EQ(c::PARTIAL_INITIAL_MATRIX[1], 0xdc927721da922cf8ull);
    EXPECT_EQ(c::PARTIAL_INITIAL_MATRIX[119], 0xe796d293a47a64cbull);
    EXPECT_EQ(c::PARTIAL_INITIAL_MATRIX[120], 0x80772dc2645b280bull);

    EXPECT_EQ(c::PARTIAL_ROUND_CONSTANTS[0], 0x74cb2e819ae421abull);
    EXPECT_EQ(c::PARTIAL_ROUND_CONSTANTS[1], 0xd2559d2370e7f663ull);
    EXPECT_EQ(c::PARTIAL_ROUND_CONSTANTS[20], 0x1aca78f31c97c876ull);
    // The last partial round's constant is zero.
    EXPECT_EQ(c::PARTIAL_ROUND_CONSTANTS[21], 0u);

    EXPECT_EQ(c::PARTIAL_ROUND_V[0], 0x94877900674181c3ull);
    EXPECT_EQ(c::PARTIAL_ROUND_V[1], 0xc6c67cc37a2a2bbdull);
    // Row 21 of the 22 × 11 table equals MDS_CIRCULANT entries 11 down to 1. For example, v21[0] =
    // 20 = MDS_CIRCULANT[11] and v21[10] = 15 = MDS_CIRCULANT[1].
    const std::uint64_t v21[11] = {20, 34, 18, 39, 13, 13, 28, 2, 16, 41, 15};
    for (std::size_t j = 0; j < 11; ++j) EXPECT_EQ(c::PARTIAL_ROUND_V[21 * 11 + j], v21[j]);

    EXPECT_EQ(c::PARTIAL_ROUND_W_HAT[0], 0x3d999c961b7c63b0ull);
    EXPECT_EQ(c::PARTIAL_ROUND_W_HAT[1], 0x814e82efcd172529ull);
    // The table has 242 = 22 × 11 entries.
    EXPECT_EQ(c::PARTIAL_ROUND_W_HAT[240], 0x09584acaa6e062a0ull);
    EXPECT_EQ(c::PARTIAL_ROUND_W_HAT[241], 0x0bc051640145b19bull);

    // Every stored constant must already be canonical, that is below P.
    for (std::uint64_t x : c::ROUND_CONSTANTS) EXPECT_LT(x, P);
    for (std::uint64_t x : c::PARTIAL_INITIAL_MATRIX) EXPECT_LT(x, P);
    for (std::uint64_t x : c::PARTIAL_ROUND_W_HAT) EXPECT_LT(x, P);
    for (std::uint64_t x : c::PARTIAL_ROUND_V) EXPECT_LT(x, P);
}

TEST(PoseidonTest, NonCanonicalInputsActAsTheirResidue) {
    const std::uint64_t ks[] = {0, 1, 5, 0xfffffff0ull};  // p + k + i stays below 2^64
    for (std::uint64_t k : ks) {
        State a{}, b{};
        for (std::size_t i = 0; i < 12; ++i) {
            a[i] = GoldilocksField(k + i);
            // Odd positions get P added, which keeps the same residue, so both states must hash to
            // equal canonical outputs.
            b[i] = GoldilocksField(i % 2 ? P + k + i : k + i);
        }
        EXPECT_EQ(canonical(Poseidon::poseidon(a)), canonical(Poseidon::poseidon(b))) << k;
    }
}

TEST(PoseidonTest, AllFormsAgreeOnRandomStates) {
    // Seed 7 fixes the 200 states, so a failure replays the same way.
    for (const State& s : random_states(200, 7)) {
        const auto expected = canonical(poseidon_reference(s));
        ASSERT_EQ(canonical(Poseidon::poseidon(s)), expected);
        ASSERT_EQ(canonical(poseidon_scalar(s)), expected);
        ASSERT_EQ(canonical(Poseidon::poseidon_field<GoldilocksField>(s)), expected);

        StateOf<QuadraticExtension> e;
        // Each word goes into c0 with c1 = 0. Because the base field sits inside the extension,
        // the permutation must keep every c1 at zero and reproduce the base result in c0.
        for (std::size_t i = 0; i < 12; ++i) e[i] = QuadraticExtension(s[i]);
        const auto ext = Poseidon::poseidon_field<QuadraticExtension>(e);
        for (std::size_t i = 0; i < 12; ++i) {
            ASSERT_EQ(ext[i].c0.canonical(), expected[i]);
            ASSERT_EQ(ext[i].c1.canonical(), 0u);
        }
    }
}

// Full rounds through the public step function, then the field-form partial
// rounds, then full rounds again: the composition the Poseidon gate uses.
TEST(PoseidonTest, FullRoundsStepMatches) {
    for (const State& s : random_states(20, 11)) {
        State t = s;
        std::size_t round = 0;
        Poseidon::full_rounds(t, round);
        // full_rounds runs four rounds and advances the counter from 0 to 4.
        EXPECT_EQ(round, 4u);
        Poseidon::init_partial_constants(t);
        t = Poseidon::init_partial_matrix(t);
        for (std::size_t i = 0; i < N_PARTIAL_ROUNDS; ++i) {
            // The fast partial round applies the S-box to word 0 only and adds that round's
            // constant after the S-box, before the sparse matrix step.
            t[0] = Poseidon::sbox_monomial(t[0]) + GoldilocksField(c::PARTIAL_ROUND_CONSTANTS[i]);
            t = Poseidon::mds_partial_layer_fast_field(t, i);
        }
        round += N_PARTIAL_ROUNDS;
        Poseidon::full_rounds(t, round);
        // 4 full rounds plus N_PARTIAL_ROUNDS plus 4 full rounds must end at 30, so
        // N_PARTIAL_ROUNDS is 22 here.
        EXPECT_EQ(round, 30u);
        EXPECT_EQ(canonical(t), canonical(poseidon_reference(s)));
    }
}

// The value entering the S-box of fast partial round i equals the value
// entering the S-box of reference round 4 + i (the Poseidon gate stores these).
TEST(PoseidonTest, PartialSboxInputsMatchReferenceRounds) {
    const State s = random_states(1, 3)[0];
    std::vector<std::uint64_t> reference_inputs;
    {
        State x = s;
        // Replays the definition round by round: add constants, apply the S-box to all twelve
        // words in full rounds (r < 4 or r ≥ 26) or to word 0 only, then apply the MDS layer.
        for (std::size_t r = 0; r < N_ROUNDS; ++r) {
            for (std::size_t i = 0; i < 12; ++i) x[i] += GoldilocksField(c::ROUND_CONSTANTS[12 * r + i]);
            const bool full = r < 4 || r >= 26;
            // Records word 0 after its constant and before the S-box, once for each of the 22
            // partial rounds.
            if (!full) reference_inputs.push_back(x[0].canonical());
            if (full) {
                for (auto& e : x) e = e.exp_u64(7);
            } else {
                x[0] = x[0].exp_u64(7);
            }
            x = Poseidon::mds_layer_field(x);
        }
    }
    // The fast form reorders constants and matrices through init_partial_constants and
    // init_partial_matrix, yet word 0 at the top of each fast round must still equal the recorded
    // value.
    State t = s;
    std::size_t round = 0;
    Poseidon::full_rounds(t, round);
    Poseidon::init_partial_constants(t);
    t = Poseidon::init_partial_matrix(t);
    for (std::size_t i = 0; i < N_PARTIAL_ROUNDS; ++i) {
        EXPECT_EQ(t[0].canonical(), reference_inputs[i]) << i;
        t[0] = Poseidon::sbox_monomial(t[0]) + GoldilocksField(c::PARTIAL_ROUND_CONSTANTS[i]);
        t = Poseidon::mds_partial_layer_fast_field(t, i);
    }
}

TEST(PoseidonTest, RoundIndexOutOfRangePanics) {
    State s{};
    // Rounds run 0..29, so 29 is the last valid index and 30 panics.
    EXPECT_NO_THROW(Poseidon::constant_layer_field(s, 29));
    EXPECT_THROW(Poseidon::constant_layer_field(s, 30), platform::Panic);
    // Partial rounds are indexed 0..21.
    EXPECT_NO_THROW(Poseidon::mds_partial_layer_fast_field(s, 21));
    EXPECT_THROW(Poseidon::mds_partial_layer_fast_field(s, 22), platform::Panic);
    // Four full rounds starting at 27 would reach round 30, which is past the last.
    std::size_t round = 27;
    EXPECT_THROW(Poseidon::full_rounds(s, round), platform::Panic);
}

// The split circulant against the plain 12 x 12 correlation on exact
// integers, including all-maximal 32-bit halves (the largest intermediate
// values) and single ones (each output is then one coefficient).
TEST(PoseidonTest, SplitCirculantEqualsPlainCorrelation) {
    namespace cc = trovek::hash::poseidon::detail::circulant;
    std::mt19937_64 rng(11);
    std::vector<std::array<std::int64_t, 12>> inputs;
    std::array<std::int64_t, 12> v{};
    // Every circulant entry together sums to 256, so with all words at 2^32 − 1 each output is 256
    // × (2^32 − 1), just under 2^40.
    v.fill(0xffffffffll);
    inputs.push_back(v);
    for (std::size_t k = 0; k < 12; ++k) {
        v.fill(0);
        // A single one at k gives y[r] = MDS_CIRCULANT[(k − r) mod 12]. For example, k = 0 and r =
        // 1 picks entry 11, which is 20.
        v[k] = 1;
        inputs.push_back(v);
    }
    for (int t = 0; t < 20; ++t) {
        for (auto& e : v) e = static_cast<std::int64_t>(rng() & 0xffffffffull);
        inputs.push_back(v);
    }
    for (const auto& in : inputs) {
        std::int64_t x[12], y[12];
        for (std::size_t i = 0; i < 12; ++i) x[i] = in[i];
        cc::correlate12<std::int64_t, cc::ScalarOps>(x, y);
        for (std::size_t r = 0; r < 12; ++r) {
            std::int64_t want = 0;
            // The plain correlation pairs coefficient i with input (i + r) mod 12 to form output
            // r.
            for (std::size_t i = 0; i < 12; ++i) want += static_cast<std::int64_t>(c::MDS_CIRCULANT[i]) * x[(i + r) % 12];
            ASSERT_EQ(y[r], want) << r;
        }
    }
}

TEST(PoseidonTest, BatchEqualsScalar) {
    // Sizes around the lane counts, so both the SIMD groups and the scalar
    // tail run.
    for (std::size_t n : {0u, 1u, 3u, 4u, 5u, 8u, 9u, 17u, 64u}) {
        // The seed depends on n, so each size gets different states. n = 0 checks that an empty
        // batch is accepted.
        auto states = random_states(n, 100 + n);
        // A copy is kept before the in-place batch call and serves as the input for the scalar
        // comparison.
        const auto expected = states;
        poseidon_batch(states);
        for (std::size_t i = 0; i < n; ++i) {
            ASSERT_EQ(canonical(states[i]), canonical(poseidon_scalar(expected[i]))) << n << " " << i;
        }
    }
}

// The start-up self-check passes every kernel this CPU runs and refuses one
// that is wrong in a single word of one state, or that leaves states alone.
std::size_t scalar_kernel(std::span<State> states) {
    // Hashes every state in place and reports all of them done; this is the kernel the self-check
    // must accept.
    for (auto& s : states) s = poseidon_scalar(s);
    return states.size();
}
std::size_t off_by_one_kernel(std::span<State> states) {
    const std::size_t done = scalar_kernel(states);
    // After correct hashing, adds one modulo P to word 11 of the last state.
    states.back()[11] = GoldilocksField((states.back()[11].value + 1) % P);
    return done;
}
// Hashes only the first eight states and reports eight done. first(8) needs the span to hold at
// least eight states.
std::size_t partial_kernel(std::span<State> states) { return scalar_kernel(states.first(8)); }

TEST(PoseidonTest, SelfCheckRefusesDisagreeingKernels) {
    EXPECT_TRUE(kernels::batch_kernel_passes_self_check(scalar_kernel));
    EXPECT_FALSE(kernels::batch_kernel_passes_self_check(off_by_one_kernel));
    EXPECT_FALSE(kernels::batch_kernel_passes_self_check(partial_kernel));
    // __builtin_cpu_supports tests the running CPU, so each vector kernel is checked only where
    // its instructions exist.
    if (__builtin_cpu_supports("avx2")) {
        EXPECT_TRUE(kernels::batch_kernel_passes_self_check(kernels::poseidon_avx2_batch));
    }
    if (__builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512dq") && __builtin_cpu_supports("avx512ifma")) {
        EXPECT_TRUE(kernels::batch_kernel_passes_self_check(kernels::poseidon_avx512_batch));
    }
}

TEST(PoseidonTest, Avx2KernelEqualsScalarWhenAvailable) {
    if (!__builtin_cpu_supports("avx2")) GTEST_SKIP() << "no AVX2 on this CPU";
    auto states = random_states(32, 5);
    const auto expected = states;
    // The AVX2 batch must handle all 32 states and leave no tail.
    const std::size_t done = kernels::poseidon_avx2_batch(states);
    EXPECT_EQ(done, 32u);
    for (std::size_t i = 0; i < done; ++i) {
        // Bit-identical words, not just equal residues.
        const auto want = poseidon_scalar(expected[i]);
        for (std::size_t j = 0; j < 12; ++j) ASSERT_EQ(states[i][j].value, want[j].value) << i << " " << j;
        // The single-state AVX2 entry must give the same words as the batch.
        const auto single = kernels::poseidon_avx2(expected[i]);
        for (std::size_t j = 0; j < 12; ++j) ASSERT_EQ(single[j].value, want[j].value) << i << " " << j;
    }
}

TEST(PoseidonTest, Avx512KernelEqualsScalarWhenAvailable) {
    if (!__builtin_cpu_supports("avx512f")) GTEST_SKIP() << "no AVX-512F on this CPU";
    if (!__builtin_cpu_supports("avx512dq")) GTEST_SKIP() << "no AVX-512DQ on this CPU";
    if (!__builtin_cpu_supports("avx512ifma")) GTEST_SKIP() << "no AVX-512IFMA on this CPU";
    // 67 states: eight full groups of eight and a tail the kernel leaves alone.
    auto states = random_states(67, 6);
    const auto expected = states;
    const std::size_t done = kernels::poseidon_avx512_batch(states);
    // 64 = 8 × 8 states, which leaves the last three as the tail.
    EXPECT_EQ(done, 64u);
    for (std::size_t i = 0; i < states.size(); ++i) {
        // Bit-identical words, not just equal residues; the tail is untouched.
        const auto want = i < done ? poseidon_scalar(expected[i]) : expected[i];
        for (std::size_t j = 0; j < 12; ++j) ASSERT_EQ(states[i][j].value, want[j].value) << i << " " << j;
    }
}

}  // namespace
}  // namespace poseidon_test
