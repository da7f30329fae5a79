/*
 * Builds permutation forests over an 8-column, 4-row wire grid plus virtual targets, merges
 * copy-constrained targets, compresses paths and reads the sigma polynomials back into (column,
 * row) pairs through `image`. Each sigma value is decoded by searching every k_j * g^i for the one
 * it equals. The checks cover the identity permutation, cycles joined through a virtual target,
 * cycle order inside one row, which root a merge keeps, the size panics of `get_sigma_polys`, and
 * the same sigmas produced by `CircuitBuilder::sigma_vecs`.
 */
#include "trovek/plonk/permutation_argument.hpp"

#include <gtest/gtest.h>

#include "platform/testing/expect_panic.hpp"
#include "trovek/gates/noop.hpp"
#include "trovek/plonk/circuit_builder.hpp"

namespace trovek::plonk::permutation_argument {
namespace {

using F = GoldilocksField;
using platform::testing::expect_panic;

// Only the first 6 of the 8 columns are routed and so appear in sigma; the 4 rows match
// `power_of_two_subgroup(2)`, which has 2^2 elements.
constexpr std::size_t kWires = 8, kRouted = 6, kDegree = 4;

// One coset shift per routed column: 1, s, s^2, …, s^5 for the field's coset shift s. Cell (column
// j, row i) is then named by the value k_j * g^i.
std::vector<F> k_is() {
    std::vector<F> out;
    F k = F::one();
    for (std::size_t i = 0; i < kRouted; ++i, k *= F::coset_shift()) out.push_back(k);
    return out;
}

// The position sigma sends (column, row) to, read back from the values.
std::pair<std::size_t, std::size_t> image(const std::vector<PolynomialValues<F>>& sigmas, std::size_t c,
                                          std::size_t r) {
    // Brute-force decode over all 6 * 4 = 24 candidates. The first match is returned as (column,
    // row). With no match, the test is marked failed and (0, 0) is returned so the caller's
    // comparison also runs.
    const auto ks = k_is();
    const auto g = F::power_of_two_subgroup(2);
    for (std::size_t j = 0; j < kRouted; ++j) {
        for (std::size_t i = 0; i < kDegree; ++i) {
            if (sigmas[c].values[r] == ks[j] * g[i]) return {j, i};
        }
    }
    ADD_FAILURE() << "no position";
    return {0, 0};
}

// Parents are indexed row * kWires + column, with virtual target v at kWires * kDegree + v. Merges
// run in list order and paths are compressed before the sigmas are read, the same order every test
// here uses.
std::vector<PolynomialValues<F>> sigmas_of(std::initializer_list<std::pair<iop::target::Target, iop::target::Target>> cs,
                                           std::size_t virtuals) {
    Forest f(kWires, kRouted, kDegree, virtuals);
    for (const auto& [x, y] : cs) f.merge(x, y);
    f.compress_paths();
    return f.get_sigma_polys(k_is(), F::power_of_two_subgroup(2));
}

using iop::target::Target;
using DegreeZero = gates::noop::NoopGate;

// With no merges every routed cell must map to itself, i.e. sigma column c row r holds k_c * g^r.
TEST(PermutationTest, IdentityWithoutCopyConstraints) {
    const auto s = sigmas_of({}, 0);
    for (std::size_t c = 0; c < kRouted; ++c) {
        for (std::size_t r = 0; r < kDegree; ++r) EXPECT_EQ(image(s, c, r), std::make_pair(c, r));
    }
}

// `Target::wire(row, column)`: row 1 column 4 and row 3 column 2 are joined only through virtual
// target 0. The virtual target has no sigma entry, so the two wire cells form a 2-cycle: (4,1)
// goes to (2,3) and back. An untouched cell such as (0,0) stays fixed.
TEST(PermutationTest, TwoWiresThroughAVirtualTarget) {
    const Target v = Target::virtual_target(0);
    const auto s = sigmas_of({{Target::wire(1, 4), v}, {v, Target::wire(3, 2)}}, 1);
    EXPECT_EQ(image(s, 4, 1), std::make_pair(std::size_t{2}, std::size_t{3}));
    EXPECT_EQ(image(s, 2, 3), std::make_pair(std::size_t{4}, std::size_t{1}));
    EXPECT_EQ(image(s, 0, 0), std::make_pair(std::size_t{0}, std::size_t{0}));
}

TEST(PermutationTest, OneRowVisitedInColumnOrder) {
    // Repeated and self constraints and a non-routed column change nothing.
    const auto s = sigmas_of({{Target::wire(2, 5), Target::wire(2, 0)},
                              {Target::wire(2, 2), Target::wire(2, 5)},
                              {Target::wire(2, 2), Target::wire(2, 5)},
                              {Target::wire(2, 2), Target::wire(2, 2)},
                              {Target::wire(2, 7), Target::wire(2, 7)},
                              {Target::virtual_target(0), Target::virtual_target(1)}},
                             2);
    // Columns 0, 2 and 5 of row 2 share one set and are visited in increasing column order: 0 goes
    // to 2, 2 goes to 5, 5 wraps to 0. The constraint on column 7 (≥ kRouted) and the virtual-only
    // merge leave column 1 fixed.
    EXPECT_EQ(image(s, 0, 2), std::make_pair(std::size_t{2}, std::size_t{2}));
    EXPECT_EQ(image(s, 2, 2), std::make_pair(std::size_t{5}, std::size_t{2}));
    EXPECT_EQ(image(s, 5, 2), std::make_pair(std::size_t{0}, std::size_t{2}));
    EXPECT_EQ(image(s, 1, 2), std::make_pair(std::size_t{1}, std::size_t{2}));
}

// After merge(b, c) and then merge(a, b), the first argument's root, a, ends up as the root of all
// three. Compression then points b and c directly at a instead of c going through b.
TEST(PermutationTest, MergeKeepsTheFirstRootAndCompresses) {
    Forest f(kWires, kRouted, kDegree, 3);
    const Target a = Target::virtual_target(0), b = Target::virtual_target(1), c = Target::virtual_target(2);
    f.merge(b, c);
    f.merge(a, b);
    f.compress_paths();
    // 8 * 4 = 32 wire cells come first, so virtual targets 0..2 sit at indices 32..34.
    const std::size_t base = kWires * kDegree;
    EXPECT_EQ(f.parents[base + 0], base + 0);
    EXPECT_EQ(f.parents[base + 1], base + 0);
    EXPECT_EQ(f.parents[base + 2], base + 0);
}

// `degree = 2^32` with one routed wire gives a product of 2^32, one more than the u32 maximum. The
// assertion fires before anything is sized by it. A degree of 0 instead panics on a zero chunk
// size.
TEST(PermutationTest, SizeLimits) {
    Forest big(1, 1, 1, 0);
    big.degree = std::size_t{1} << 32;  // checked before anything is sized by it
    expect_panic([&] { big.get_sigma_polys({}, {}); },
                 "assertion failed: self.num_routed_wires * degree <= u32::MAX as usize");
    Forest empty(kWires, kRouted, 0, 0);
    expect_panic([&] { empty.get_sigma_polys(k_is(), {}); }, "chunk size must be non-zero");
}

// Four no-op gates fill the 4 rows. The same wire(1,4)–virtual–wire(3,2) chain as above is
// connected through the builder, and `sigma_vecs` must agree with the hand-built forest.
TEST(PermutationTest, BuilderSigmaVecs) {
    circuit_data::CircuitConfig cfg = circuit_data::CircuitConfig::recursion_circuit_1();
    cfg.num_wires = kWires;
    cfg.num_routed_wires = kRouted;
    cfg.num_constants = 0;
    circuit_builder::CircuitBuilder b(cfg);
    for (std::size_t r = 0; r < kDegree; ++r) b.add_gate(gates::gate::GateRef::make<DegreeZero>(), {});
    const Target v = b.add_virtual_target();
    b.connect(Target::wire(1, 4), v);
    b.connect(v, Target::wire(3, 2));
    const auto [sigmas, forest] = b.sigma_vecs(k_is(), F::power_of_two_subgroup(2));
    // 8 * 4 wire cells plus the single virtual target added by `add_virtual_target`: 33 parents.
    EXPECT_EQ(forest.parents.size(), kWires * kDegree + 1);
    // After compression both wire cells point straight at their common root, so their parent
    // entries are equal.
    EXPECT_EQ(forest.parents[1 * kWires + 4], forest.parents[3 * kWires + 2]);
    EXPECT_EQ(image(sigmas, 4, 1), std::make_pair(std::size_t{2}, std::size_t{3}));
}

}  // namespace
}  // namespace trovek::plonk::permutation_argument
