// FRI configuration: arity schedules of the strategies, the transcript
// prefix, serialization and equality, the system's query counts, and the
// minimum-size search against an independent enumeration.
#include "trovek/fri/config.hpp"

#include <gtest/gtest.h>

#include <functional>

#include "platform/testing/expect_panic.hpp"
#include "trovek/hash/blake3_perm.hpp"
#include "trovek/hash/poseidon.hpp"

namespace {

using namespace trovek::fri;
using namespace trovek::fri::reduction_strategies;
using trovek::field::GoldilocksField;
using trovek::iop::challenger::Challenger;
using Blake = trovek::hash::blake3_perm::Blake3Hash<27>;
using Poseidon = trovek::hash::poseidon::PoseidonHash;
using Bits = std::vector<std::uint64_t>;

// Builds a FriConfig with cap_height fixed at 5. The positional fields are rate_bits, cap_height,
// proof_of_work_bits, reduction_strategy and num_query_rounds, the order the text form in
// TextForms prints.
FriConfig config(std::uint64_t rate, std::uint32_t pow, FriReductionStrategy s, std::uint64_t queries) {
    return FriConfig{rate, 5, pow, std::move(s), queries};
}

// Each case steps by the arity while more than final_bits degree bits remain and degree + rate -
// arity still reaches the cap of 5. final_poly_len is 2 to the bits left: for example 13 -> 10 ->
// 7 leaves 7 bits, so 128.
TEST(FriConfigTest, ConstantArityBitsSchedules) {
    struct Case {
        std::uint64_t arity, final_bits, rate, cap, degree;
        Bits expected;
        std::uint64_t final_len;
    };
    const Case cases[] = {
        {4, 7, 1, 5, 16, {4, 4, 4}, 16},                            // the STARK example: 16 -> 12 -> 8 -> 4
        {3, 7, 3, 5, 13, {3, 3}, 128},                              // circuit example: 13 -> 10 -> 7
        {3, 7, 3, 5, 8, {3}, 32},        {3, 7, 3, 5, 7, {}, 128},  // at the final bits: no step
        {3, 7, 3, 5, 2, {}, 4},          {4, 7, 1, 5, 8, {4}, 16},  // 8 + 1 - 4 = 5 still covers the cap
        {4, 0, 1, 5, 8, {4}, 16},  // then 4 + 1 - 4 < 5 ends the loop before the final bits do
    };
    for (const auto& c : cases) {
        const auto p = config(c.rate, 0, ConstantArityBits{c.arity, c.final_bits}, 1).fri_params(c.degree, false);
        EXPECT_EQ(p.reduction_arity_bits, c.expected) << c.degree;
        EXPECT_EQ(p.final_poly_len(), c.final_len) << c.degree;
        // Unsigned arithmetic cancels total_arities here, so this only checks that fri_params
        // stored the degree it was given.
        EXPECT_EQ(p.total_arities() + (p.degree_bits - p.total_arities()), c.degree);
    }
}

// Fixed takes [2, 3, 1] as given whatever the degree: its arities sum to 6, and lde_bits is degree
// plus rate, 9 + 2 = 11.
TEST(FriConfigTest, FixedAndMaxArity) {
    const auto p = config(2, 0, Fixed{{2, 3, 1}}, 1).fri_params(9, true);
    EXPECT_EQ(p.reduction_arity_bits, (Bits{2, 3, 1}));
    EXPECT_EQ(p.total_arities(), 6u);
    EXPECT_EQ(p.max_arity_bits(), 3u);
    EXPECT_EQ(p.lde_bits(), 11u);
    const auto empty = config(2, 0, Fixed{{}}, 1).fri_params(9, true);
    EXPECT_EQ(empty.max_arity_bits(), std::nullopt);  // absent, not 0
    EXPECT_EQ(empty.total_arities(), 0u);
}

TEST(FriConfigTest, SerializeAndEquality) {
    using V = std::vector<GoldilocksField>;
    EXPECT_EQ(FriReductionStrategy(Fixed{{3, 3}}).serialize(),
              (V{GoldilocksField(0), GoldilocksField(3), GoldilocksField(3)}));
    EXPECT_EQ(FriReductionStrategy(ConstantArityBits{4, 7}).serialize(),
              (V{GoldilocksField(1), GoldilocksField(4), GoldilocksField(7)}));
    // The absent maximum is written as 0, so these serialize alike, yet they compare unequal
    // because equality looks at the optional itself.
    const FriReductionStrategy none = MinSize{std::nullopt}, zero = MinSize{0};
    EXPECT_EQ(none.serialize(), zero.serialize());
    EXPECT_EQ(none.serialize(), (V{GoldilocksField(2), GoldilocksField(0)}));
    EXPECT_NE(none, zero);
    EXPECT_EQ(zero, FriReductionStrategy(MinSize{0}));
    EXPECT_NE(FriReductionStrategy(Fixed{{3}}), FriReductionStrategy(Fixed{{3, 3}}));
    EXPECT_NE(FriReductionStrategy(ConstantArityBits{3, 7}), FriReductionStrategy(ConstantArityBits{3, 6}));
}

// Recursion circuit 2 at degree_bits 13 absorbs 7, 5, 22, 1, 3, 7, 14, 1, 13, 3, 3.
template <class H>
void check_prefix() {
    // Degree 13 folds to [3, 3]. The expected prefix is the config fields, with the strategy as
    // tag 1 plus its two numbers, then hiding as 1, the degree, and the arity list with no length
    // before it.
    const auto params = config(7, 22, ConstantArityBits{3, 7}, 14).fri_params(13, true);
    Challenger<H> a, b;
    params.observe(a);
    for (std::uint64_t v : {7, 5, 22, 1, 3, 7, 14, 1, 13, 3, 3}) b.observe_element(GoldilocksField(v));
    // Equal buffer sizes show both challengers also hold the same number of unabsorbed elements.
    EXPECT_EQ(a.input_buffer().size(), b.input_buffer().size());
    EXPECT_EQ(a.get_n_challenges(3), b.get_n_challenges(3));

    // FriConfig::observe is the same prefix without hiding, degree and arities.
    Challenger<H> c, d;
    params.config.observe(c);
    for (std::uint64_t v : {7, 5, 22, 1, 3, 7, 14}) d.observe_element(GoldilocksField(v));
    EXPECT_EQ(c.get_n_challenges(2), d.get_n_challenges(2));
}

TEST(FriConfigTest, TranscriptPrefix) {
    check_prefix<Blake>();
    check_prefix<Poseidon>();
    // An empty schedule ends the prefix right after degree_bits.
    const auto p = config(3, 18, ConstantArityBits{3, 7}, 34).fri_params(7, false);
    Challenger<Poseidon> a, b;
    p.observe(a);
    for (std::uint64_t v : {3, 5, 18, 1, 3, 7, 34, 0, 7}) b.observe_element(GoldilocksField(v));
    EXPECT_EQ(a.get_challenge(), b.get_challenge());
}

// num_query_rounds = ceil((120 - pow) / rate) for the system's four
// configurations, each reaching 120 bits of FRI security.
TEST(FriConfigTest, SystemQueryCountsReach120Bits) {
    struct Row {
        std::uint64_t rate;
        std::uint32_t pow;
        std::uint64_t queries;
    };
    for (const Row r : {Row{1, 18, 102}, Row{2, 18, 51}, Row{3, 18, 34}, Row{7, 22, 14}}) {
        // (n + r - 1) / r is the ceiling of n / r, for example (102 + 2) / 3 = 34 for rate 3 with
        // 18 pow bits; every row then lands on exactly 120.
        EXPECT_EQ((120 - r.pow + r.rate - 1) / r.rate, r.queries);
        EXPECT_GE(r.pow + r.rate * r.queries, 120u);
    }
    EXPECT_EQ(3 * 34 + 18, 120);
    EXPECT_EQ(7 * 14 + 22, 120);
}

TEST(FriConfigTest, TextForms) {
    const auto c = config(3, 18, ConstantArityBits{3, 7}, 34);
    EXPECT_EQ(fmt::format("{}", c),
              "FriConfig { rate_bits: 3, cap_height: 5, proof_of_work_bits: 18, reduction_strategy: "
              "ConstantArityBits(3, 7), num_query_rounds: 34 }");
    EXPECT_EQ(
        fmt::format("{}", c.fri_params(13, false)),
        fmt::format("FriParams {{ config: {}, hiding: false, degree_bits: 13, reduction_arity_bits: [3, 3] }}", c));
    EXPECT_EQ(fmt::format("{}", FriReductionStrategy(MinSize{})), "MinSize(absent)");
    EXPECT_EQ(fmt::format("{}", FriReductionStrategy(Fixed{{1, 2}})), "Fixed([1, 2])");
}

// Degree 4 is above the final bits 0, and cap height 0 accepts any next layer, so the first step
// tries arity 9 on 4 degree bits.
TEST(FriConfigTest, FailuresAreInternal) {
    // a > d with the wrapped cap condition still true.
    platform::testing::expect_panic(
        [] {
            (void)FriReductionStrategy(ConstantArityBits{9, 0}).reduction_arity_bits(4, 8, 0, 1);
        },
        "assertion failed: degree_bits >= arity_bits");
}

// MinSize against a plain enumeration of every non-increasing arity list
// (each arity at most the previous, at most 'max', leaving at least the rate
// bits), in depth-first order, keeping the first strictly smallest.
std::uint64_t size_of(std::uint64_t degree, std::uint64_t rate, std::uint64_t queries, const Bits& list) {
    // bits starts at the first layer's LDE bits. Each step adds 4 * queries * (2^a - 1 + bits)
    // before the layer shrinks by a, and the final polynomial adds 4 * 2^(bits - rate). For degree
    // 3, rate 2 and one query, [] costs 32 and [1] costs 24 + 16 = 40.
    std::uint64_t bits = degree + rate, total = 0;
    for (auto a : list) {
        total += 4 * queries * (((std::uint64_t{1} << a) - 1) + bits);
        bits -= a;
    }
    return total + 4 * (std::uint64_t{1} << (bits - rate));
}

// walk records the current list, then extends it by each arity from 1 up to the smaller of the
// last arity and the bits left. Every non-increasing list with entries at most max and sum at most
// the degree is visited this way, in depth-first order.
TEST(FriConfigTest, MinSizeMatchesEnumeration) {
    for (std::uint64_t degree : {3, 6, 10, 13}) {
        for (std::uint64_t queries : {1, 28}) {
            const std::uint64_t rate = 2, max = 4;
            Bits best, cur;
            // All ones, so the first list visited, the empty one, always becomes best; the strict
            // < keeps the earliest list on ties.
            std::uint64_t best_size = ~std::uint64_t{0};
            std::function<void(std::uint64_t, std::uint64_t)> walk = [&](std::uint64_t left, std::uint64_t cap) {
                const std::uint64_t s = size_of(degree, rate, queries, cur);
                if (s < best_size) best = cur, best_size = s;
                for (std::uint64_t a = 1; a <= std::min(cap, left); ++a) {
                    cur.push_back(a);
                    walk(left - a, a);
                    cur.pop_back();
                }
            };
            walk(degree, max);
            // Cap height 5 is passed here, but the enumeration never uses it.
            const auto got = FriReductionStrategy(MinSize{max}).reduction_arity_bits(degree, rate, 5, queries);
            EXPECT_EQ(got, best) << degree << " " << queries;
            // MinSize with no maximum must agree with an explicit 4, the default stated for
            // MinSize.
            EXPECT_EQ(FriReductionStrategy(MinSize{}).reduction_arity_bits(degree, rate, 5, queries), got);
        }
    }
}

}  // namespace
