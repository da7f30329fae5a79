// The constraint system evaluated in a circuit against its native
// evaluation, at random openings (where no constraint vanishes, so every
// constraint's value and position in the fold counts): the AIR constraints,
// then logUp lookups with next-row terms, product filters, empty filters, an
// odd number of looking columns and a lookup without looking columns.
#include "vindra/vanishing_poly_circuit.hpp"

#include <gtest/gtest.h>

#include "platform/testing/expect_panic.hpp"
#include "trovek/plonk/circuit_check.hpp"
#include "trovek/recursion/tests/recursion_fixture.hpp"
#include "vindra/tests/circuit_verifier_fixture.hpp"
#include "vindra/tests/test_util.hpp"
#include "vindra/tests/toy_starks.hpp"
#include "vindra/constraint_consumer.hpp"
#include "vindra/cross_table_lookup_circuit.hpp"
#include "vindra/vanishing_poly.hpp"

namespace {

using namespace vindra;
using trovek::field::QuadraticExtension;
using trovek::iop::ext_target::ExtensionTarget;
using trovek::iop::target::Target;
using trovek::plonk::circuit_builder::CircuitBuilder;
using trovek::recursion::testing::value_of;
using F = trovek::field::GoldilocksField;
using FE = QuadraticExtension;

// The range-check AIR with a richer lookup list.
struct MixedLookupStark : vindra::testing::RangeCheckStark {
    // The first lookup has five looking columns, an odd count, and one of them has a next-row
    // term. Its filters are of product, always, empty and simple form. The second is the plain
    // range-check lookup. The third has a table and frequencies but no looking columns at all.
    std::vector<lookup::Lookup> lookups() const {
        using lookup::Column;
        using lookup::Filter;
        lookup::Lookup wide;
        // On the local row this is 3 * col0 + 5 * col1 + 9, and the next_terms below add 7 * col2
        // taken from the next row.
        Column combined = Column::linear_combination_with_constant({{0, F(3)}, {1, F(5)}}, F(9));
        combined.next_terms = {{2, F(7)}};
        wide.columns = {combined, Column::single(3), Column::single(4), Column::single(5), Column::single(0)};
        wide.table = Column::linear_combination_with_constant({{1, F(2)}}, F(1));
        wide.table.next_terms = {{5, F(11)}};  // never read: the table is a local-row column
        wide.frequencies = Column::single(2);
        // There is one filter per looking column, in the same order, so filter k weights column k.
        wide.filters = {Filter{{{Column::single(0), Column::single(1)}}, {Column::single(2)}}, Filter::always(),
                        Filter{}, Filter::new_simple(Column::single(3)), Filter::always()};
        // With no looking columns, only the table and frequency terms of this lookup contribute.
        lookup::Lookup empty;
        empty.table = Column::single(4);
        empty.frequencies = Column::single(5);
        return {wide, vindra::testing::RangeCheckStark{}.lookups()[0], empty};
    }
};
// Checks at compile time that the type still meets CircuitStark after adding its own lookups().
static_assert(stark::CircuitStark<MixedLookupStark>);

// Returns n independent random extension elements.
std::vector<FE> random_exts(std::size_t n) {
    std::vector<FE> out;
    for (std::size_t i = 0; i < n; ++i) out.push_back(vindra::testing::random_ext());
    return out;
}

// Builds the vanishing-polynomial circuit with every input as a virtual target, fills the witness
// with random values and runs the circuit checker. It then compares each circuit output with
// eval_vanishing_poly_at_point on the same values, index by index.
template <class S>
void expect_circuit_matches_native(const S& stark, std::size_t degree_bits, std::size_t max_degree_bits) {
    // Both evaluators get the same helper count h, computed for two challenges. The same h also
    // sizes the aux and aux-next openings.
    const std::size_t num_challenges = 2;
    const std::size_t h = stark::num_lookup_helper_columns(stark, num_challenges);
    const auto local = random_exts(S::COLUMNS), next = random_exts(S::COLUMNS);
    const auto aux = random_exts(h), aux_next = random_exts(h);
    const auto pis = F::rand_vec(S::PUBLIC_INPUTS);
    const auto alphas = F::rand_vec(num_challenges), betas = F::rand_vec(num_challenges);
    const FE x = vindra::testing::random_ext();

    CircuitBuilder builder(vindra::testing::circuit_config());
    proof::StarkOpeningSetTarget openings;
    openings.local_values = builder.add_virtual_extension_targets(S::COLUMNS);
    openings.next_values = builder.add_virtual_extension_targets(S::COLUMNS);
    openings.aux_values = builder.add_virtual_extension_targets(h);
    openings.aux_next_values = builder.add_virtual_extension_targets(h);
    const auto pi_t = builder.add_virtual_targets(S::PUBLIC_INPUTS);
    const auto alpha_t = builder.add_virtual_targets(num_challenges);
    const auto beta_t = builder.add_virtual_targets(num_challenges);
    const ExtensionTarget x_t = builder.add_virtual_extension_target();
    // The degree is a witness target, not a constant, so one circuit covers every degree_bits up
    // to max_degree_bits.
    const Target degree_t = builder.add_virtual_target();
    const auto circuit = vanishing_poly::compute_eval_vanishing_poly_circuit(
        builder, stark, openings, beta_t, pi_t, alpha_t, x_t, max_degree_bits, degree_t, h);

    trovek::iop::witness::PartialWitness w;
    const auto set_all = [&](const std::vector<ExtensionTarget>& ts, const std::vector<FE>& vs) {
        // A failing ASSERT here only leaves the lambda, but gtest still records the failure and
        // the test fails.
        for (std::size_t i = 0; i < ts.size(); ++i) ASSERT_TRUE(w.set_extension_target(ts[i], vs[i]).has_value());
    };
    set_all(openings.local_values, local);
    set_all(openings.next_values, next);
    // The builder filled both aux optionals above, so dereferencing them here is valid.
    set_all(*openings.aux_values, aux);
    set_all(*openings.aux_next_values, aux_next);
    for (std::size_t i = 0; i < pis.size(); ++i) ASSERT_TRUE(w.set_target(pi_t[i], pis[i]).has_value());
    for (std::size_t i = 0; i < num_challenges; ++i) {
        ASSERT_TRUE(w.set_target(alpha_t[i], alphas[i]).has_value());
        ASSERT_TRUE(w.set_target(beta_t[i], betas[i]).has_value());
    }
    ASSERT_TRUE(w.set_extension_target(x_t, x).has_value());
    // The target holds the number of bits, for example 13 for an 8192-row trace, not the row
    // count.
    ASSERT_TRUE(w.set_target(degree_t, F(degree_bits)).has_value());
    // Takes the builder and witness by move. On success it yields the solved values that value_of
    // reads below.
    const auto checked = trovek::plonk::circuit_check::check_circuit(std::move(builder), std::move(w));
    ASSERT_TRUE(checked.has_value()) << checked.error().message();

    const auto lookups = stark.lookups();
    // The native openings reuse the exact vectors written into the witness, so both sides see
    // identical inputs.
    const vanishing_poly::PointOpenings at_x{local, next, std::span<const FE>(aux), std::span<const FE>(aux_next)};
    const auto native = vanishing_poly::eval_vanishing_poly_at_point(
        stark, at_x, pis, lookups, std::span<const F>(betas), alphas, degree_bits, x, h);
    // The sizes must match before the loop indexes both vectors. The streamed index shows which
    // accumulator differs.
    ASSERT_EQ(circuit.size(), native.size());
    for (std::size_t i = 0; i < native.size(); ++i) EXPECT_EQ(value_of(*checked, circuit[i]), native[i]) << i;
}

TEST(VanishingPolyCircuit, AgreesWithTheNativeEvaluationAtRandomOpenings) {
    {
        SCOPED_TRACE("public inputs, first-row, last-row and transition constraints");
        // Fibonacci has no lookups, so this case covers only the AIR constraints, with the degree
        // equal to the allowed maximum.
        expect_circuit_matches_native(vindra::testing::FibonacciStark{}, 5, 5);
    }
    {
        SCOPED_TRACE("lookups; the trace length below the largest the circuit allows");
        // Degree 13 under a maximum of 16 means the circuit must select the smaller subgroup from
        // the degree target.
        expect_circuit_matches_native(MixedLookupStark{}, 13, 16);
    }
}

// With a maximum of 14 and a degree target of 13, the selectors built in the circuit must equal
// the native eval_l_0_and_l_last values for degree 13.
TEST(VanishingPolyCircuit, SubgroupValuesFromTheDegreeTarget) {
    // degree_bits 13: n = 8192, g the primitive 2^13-th root (0x64fdd1a46201e246^(2^19)).
    CircuitBuilder builder(vindra::testing::circuit_config());
    const ExtensionTarget x_t = builder.add_virtual_extension_target();
    const Target degree_t = builder.add_virtual_target();
    const auto sub = vanishing_poly::subgroup_targets_circuit(builder, x_t, 14, degree_t);
    const FE x = vindra::testing::random_ext();
    trovek::iop::witness::PartialWitness w;
    ASSERT_TRUE(w.set_extension_target(x_t, x).has_value());
    ASSERT_TRUE(w.set_target(degree_t, F(13)).has_value());
    const auto checked = trovek::plonk::circuit_check::check_circuit(std::move(builder), std::move(w));
    ASSERT_TRUE(checked.has_value()) << checked.error().message();
    // TWO_ADIC_ROOT raised to 2^19 must equal F::root_of_unity(13), so g below lies in the same
    // group the circuit uses.
    const F g = F(vanishing_poly::TWO_ADIC_ROOT).exp_u64(std::uint64_t{1} << 19);
    EXPECT_EQ(g, F::root_of_unity(13));
    const auto [l_0, l_last] = vanishing_poly::eval_l_0_and_l_last(13, x);
    EXPECT_EQ(value_of(*checked, sub.l_0), l_0);
    EXPECT_EQ(value_of(*checked, sub.l_last), l_last);
    // z_last is x - g^-1, which vanishes at the last-row point g^(n-1) = g^-1.
    EXPECT_EQ(value_of(*checked, sub.z_last), x - FE(g.inverse()));
    // z_h is x^n - 1 with n = 2^13 = 8192, which vanishes on the whole trace subgroup.
    EXPECT_EQ(value_of(*checked, sub.z_h), x.exp_u64(8192) - FE::one());
}

// With a maximum of 5, a degree target outside 1..5 must leave the circuit with no satisfying
// witness, so the check fails.
TEST(VanishingPolyCircuit, DegreeBitsOutsideOneToTheSupportedMaximumHaveNoWitness) {
    // 0 lies below the range and 6 lies one above the maximum.
    for (const std::uint64_t degree_bits : {0, 6}) {
        SCOPED_TRACE(degree_bits);
        CircuitBuilder builder(vindra::testing::circuit_config());
        const ExtensionTarget x_t = builder.add_virtual_extension_target();
        const Target degree_t = builder.add_virtual_target();
        vanishing_poly::subgroup_targets_circuit(builder, x_t, 5, degree_t);
        trovek::iop::witness::PartialWitness w;
        ASSERT_TRUE(w.set_extension_target(x_t, vindra::testing::random_ext()).has_value());
        ASSERT_TRUE(w.set_target(degree_t, F(degree_bits)).has_value());
        EXPECT_FALSE(trovek::plonk::circuit_check::check_circuit(std::move(builder), std::move(w)).has_value());
    }
}

// The dormant cross-table checks in circuit agree with the native ones on
// the three record shapes: with helper values, two or more column entries
// (only the first two used), a single entry.
TEST(CrossTableLookupCircuit, AgreesWithTheNativeChecksAtRandomValues) {
    using lookup::Column;
    using lookup::Filter;
    // Four columns are enough for the indices 0 to 3 used below, including the next-row term on
    // column 3.
    constexpr std::size_t W = 4;
    const auto local = random_exts(W), next = random_exts(W);
    // The first record takes the two helper values. The six z values form one pair per record.
    const auto helpers = random_exts(2), zs = random_exts(6);
    const auto alphas = F::rand_vec(2);
    const auto selectors = random_exts(3);  // z_last, first-row, last-row values
    Column with_next = Column::linear_combination_with_constant({{0, F(2)}}, F(5));
    with_next.next_terms = {{3, F(4)}};
    // The first group has two entries and a next-row term. The other two groups hold one column
    // each.
    const std::vector<std::vector<Column>> three = {{with_next, Column::single(1)}, {Column::single(2)}, {Column::single(3)}};
    const std::vector<Filter> filters = {Filter::new_simple(Column::single(1)), Filter::always(),
                                         Filter{{{Column::single(0), Column::single(2)}}, {}}};
    // The challenge is fixed at beta 7 and gamma 1000, and these same values are written to the
    // circuit's challenge targets below.
    const lookup::GrandProductChallenge<F> ch{F(7), F(1000)};

    // The third record carries only three[1] with filters[2].
    std::vector<cross_table_lookup::CtlCheckVars<FE>> native_vars = {
        {helpers, zs[0], zs[1], ch, three, filters},
        {{}, zs[2], zs[3], ch, three, filters},
        {{}, zs[4], zs[5], ch, {three[1]}, {filters[2]}},
    };
    // The native consumer takes the alphas lifted to the extension and the three selectors in the
    // same order the circuit consumer gets them.
    constraint_consumer::ConstraintConsumer<FE> native_consumer(std::vector<FE>{FE(alphas[0]), FE(alphas[1])},
                                                                selectors[0], selectors[1], selectors[2]);
    // The final argument, 3, is passed identically to the circuit version below.
    cross_table_lookup::eval_cross_table_lookup_checks<FE>(local, next, native_vars, native_consumer, 3);
    const auto native = std::move(native_consumer).accumulators();

    CircuitBuilder builder(vindra::testing::circuit_config());
    const auto local_t = builder.add_virtual_extension_targets(W), next_t = builder.add_virtual_extension_targets(W);
    const auto helpers_t = builder.add_virtual_extension_targets(2), zs_t = builder.add_virtual_extension_targets(6);
    const auto sel_t = builder.add_virtual_extension_targets(3);
    const auto alpha_t = builder.add_virtual_targets(2);
    const auto ch_t = builder.add_virtual_targets(2);
    // The challenge targets keep the same beta-then-gamma order as the native challenge.
    const lookup::GrandProductChallenge<Target> cht{ch_t[0], ch_t[1]};
    const std::vector<cross_table_lookup::CtlCheckVarsTarget> vars = {
        {helpers_t, zs_t[0], zs_t[1], cht, three, filters},
        {{}, zs_t[2], zs_t[3], cht, three, filters},
        {{}, zs_t[4], zs_t[5], cht, {three[1]}, {filters[2]}},
    };
    // The circuit consumer starts its accumulators from the zero extension target.
    constraint_consumer::RecursiveConstraintConsumer consumer(builder.zero_extension(), alpha_t, sel_t[0], sel_t[1],
                                                              sel_t[2]);
    cross_table_lookup::eval_cross_table_lookup_checks_circuit(builder, local_t, next_t, vars, consumer, 3);
    const auto circuit = std::move(consumer).accumulators();

    trovek::iop::witness::PartialWitness w;
    const auto set_all = [&](const std::vector<ExtensionTarget>& ts, const std::vector<FE>& vs) {
        for (std::size_t i = 0; i < ts.size(); ++i) ASSERT_TRUE(w.set_extension_target(ts[i], vs[i]).has_value());
    };
    set_all(local_t, local);
    set_all(next_t, next);
    set_all(helpers_t, helpers);
    set_all(zs_t, zs);
    set_all(sel_t, selectors);
    for (std::size_t i = 0; i < 2; ++i) ASSERT_TRUE(w.set_target(alpha_t[i], alphas[i]).has_value());
    // These set the native challenge's beta and gamma, so both sides fold with the same constants.
    ASSERT_TRUE(w.set_target(ch_t[0], ch.beta).has_value());
    ASSERT_TRUE(w.set_target(ch_t[1], ch.gamma).has_value());
    const auto checked = trovek::plonk::circuit_check::check_circuit(std::move(builder), std::move(w));
    ASSERT_TRUE(checked.has_value()) << checked.error().message();
    // Each circuit accumulator must equal the native accumulator at the same index.
    ASSERT_EQ(circuit.size(), native.size());
    for (std::size_t i = 0; i < native.size(); ++i) EXPECT_EQ(value_of(*checked, circuit[i]), native[i]) << i;
}

}  // namespace
