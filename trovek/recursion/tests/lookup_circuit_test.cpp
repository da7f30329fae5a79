// The lookup argument in circuit form. At random openings of circuits with
// one and with two tables (where no term vanishes, so every term's value and
// position counts) the circuit form agrees with the point form term by term,
// table value by table value, and in the whole vanishing polynomial. An
// honest proof of a circuit with tables satisfies its verifying circuit, with
// the lookup challenges of the native transcript; changed lookup openings and
// a looked-up pair that is not in the declared table leave it unsatisfiable.
#include "trovek/recursion/lookup_circuit.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <random>

#include "platform/testing/expect_panic.hpp"
#include "trovek/plonk/build.hpp"
#include "trovek/plonk/circuit_check.hpp"
#include "trovek/plonk/lookup.hpp"
#include "trovek/plonk/prover.hpp"
#include "trovek/plonk/tests/proving_fixture.hpp"
#include "trovek/plonk/vanishing_poly.hpp"
#include "trovek/plonk/verifier.hpp"
#include "trovek/recursion/tests/lookup_fixture.hpp"
#include "trovek/recursion/tests/recursion_fixture.hpp"
#include "trovek/recursion/vanishing_poly_circuit.hpp"

namespace {

using namespace trovek;
using namespace trovek::recursion;
using field::GoldilocksField;
using field::QuadraticExtension;
using iop::witness::PartialWitness;
using plonk::circuit_data::CircuitConfig;
using plonk::circuit_data::CommonCircuitData;
using recursion::testing::value_of;
using F = GoldilocksField;
using FE = QuadraticExtension;
using P = plonk::config::PoseidonGoldilocksConfig;
using InnerProof = plonk::proof::ProofWithPublicInputs<P>;

// The outer verifying circuits in this file all use this configuration, whatever the inner
// circuit's configuration is.
CircuitConfig no_zk_config() { return plonk::testing::fast(CircuitConfig::recursion_circuit_1()); }
// 34 routed wires (11 table slots, 17 looking slots) and zero knowledge.
CircuitConfig zk_config() { return plonk::testing::fast(CircuitConfig::recursion_circuit_2(3), 2); }

// The table length is rounded up to a whole number of lookup-table slots. With 11 slots, a table
// of 5 rows pads to 11 and one of 12 rows pads to 22.
std::size_t padded_length(const CommonCircuitData& common, std::size_t table) {
    const std::size_t slots = plonk::lookup::dims(common).lut_slots;
    return slots * ((common.luts[table]->size() + slots - 1) / slots);
}

struct Random {
    std::mt19937_64 rng;
    // This reduces a 64-bit draw modulo the field order, so every value is a canonical field
    // element.
    F f() { return F(rng() % F::ORDER); }
    FE e() {
        // The first coefficient is drawn in its own statement because C++ leaves the order of
        // argument evaluation unspecified. Without that, the two coefficients could be drawn in
        // either order and the test's values would change.
        const F c0 = f();
        return FE(c0, f());
    }
    std::vector<F> fs(std::size_t n) {
        std::vector<F> out;
        for (std::size_t i = 0; i < n; ++i) out.push_back(f());
        return out;
    }
    std::vector<FE> es(std::size_t n) {
        std::vector<FE> out;
        for (std::size_t i = 0; i < n; ++i) out.push_back(e());
        return out;
    }
};

// The inner circuit is built only for its common data. Every opening, challenge and point is drawn
// at random, then the circuit-form vanishing polynomial, lookup terms and table values are checked
// in an outer circuit against the point-form functions with the same inputs.
void expect_circuit_matches_point_form(const CircuitConfig& inner_config, std::size_t tables, std::uint64_t seed) {
    auto lc = recursion::testing::lookup_circuit(inner_config, tables);
    const auto inner = plonk::build::build<P>(std::move(lc.builder));
    const CommonCircuitData& common = inner.common;
    ASSERT_EQ(common.luts.size(), tables);
    // nc is the number of repetitions. Each repetition takes nlp lookup openings, at slice i *
    // nlp, and four deltas, at slice 4 * i.
    const std::size_t nc = common.config.num_challenges;
    const std::size_t nlp = common.num_lookup_polys;
    ASSERT_GT(nlp, 0u);
    // The lookup selectors sit in the constants right after the gate selectors, so their index is
    // the number of gate selectors.
    const std::size_t first_selector = common.selectors_info.num_selectors();

    Random r{std::mt19937_64(seed)};
    const auto constants = r.es(common.num_constants), wires = r.es(common.config.num_wires);
    const auto zs = r.es(nc), zs_next = r.es(nc), lookup_zs = r.es(nc * nlp), lookup_zs_next = r.es(nc * nlp);
    const auto pps = r.es(nc * common.num_partial_products), sigmas = r.es(common.config.num_routed_wires);
    const auto betas = r.fs(nc), gammas = r.fs(nc), alphas = r.fs(nc), deltas = r.fs(4 * nc);
    const FE x = r.e();
    // x^n is an input of its own, computed natively here, rather than something the circuit
    // derives from x.
    const FE x_n = x.exp_u64(common.degree());
    hash::hash_types::HashOut pi_hash;
    for (auto& e : pi_hash.elements) e = r.f();

    CircuitBuilder builder(no_zk_config());
    const auto constants_t = builder.add_virtual_extension_targets(constants.size());
    const auto wires_t = builder.add_virtual_extension_targets(wires.size());
    const auto zs_t = builder.add_virtual_extension_targets(nc), zs_next_t = builder.add_virtual_extension_targets(nc);
    const auto lookup_zs_t = builder.add_virtual_extension_targets(nc * nlp);
    const auto lookup_zs_next_t = builder.add_virtual_extension_targets(nc * nlp);
    const auto pps_t = builder.add_virtual_extension_targets(pps.size());
    const auto sigmas_t = builder.add_virtual_extension_targets(sigmas.size());
    const auto betas_t = builder.add_virtual_targets(nc), gammas_t = builder.add_virtual_targets(nc);
    const auto alphas_t = builder.add_virtual_targets(nc), deltas_t = builder.add_virtual_targets(4 * nc);
    const ExtensionTarget x_t = builder.add_virtual_extension_target();
    const ExtensionTarget x_n_t = builder.add_virtual_extension_target();
    const auto pi_hash_t = builder.add_virtual_hash();
    const EvaluationTargets vars{constants_t, wires_t, pi_hash_t};
    // The whole vanishing polynomial goes first. The separate calls below then hand back the
    // targets already made inside it through the builder's memo, so they add no new constraints of
    // their own.
    const auto vanishing_t =
        eval_vanishing_poly_circuit(builder, common, x_t, x_n_t, vars, zs_t, zs_next_t, lookup_zs_t, lookup_zs_next_t,
                                    pps_t, sigmas_t, betas_t, gammas_t, alphas_t, deltas_t);
    // The same terms and table values on their own, per repetition (the
    // builder's memo hands back the targets made inside the vanishing
    // polynomial), and table 0 padded past its rows.
    const std::span<const ExtensionTarget> selectors_t =
        std::span<const ExtensionTarget>(constants_t).subspan(first_selector, common.num_lookup_selectors);
    std::vector<std::vector<ExtensionTarget>> terms_t;
    std::vector<std::vector<Target>> lut_values_t;
    std::vector<Target> longer_lut_t;
    for (std::size_t i = 0; i < nc; ++i) {
        const auto d = std::span<const Target>(deltas_t).subspan(4 * i, 4);
        // Each repetition sees only its own slice of lookup openings and its own four deltas,
        // mirroring the slicing of the native check further down.
        terms_t.push_back(check_lookup_constraints_circuit(
            builder, common, vars, std::span<const ExtensionTarget>(lookup_zs_t).subspan(i * nlp, nlp),
            std::span<const ExtensionTarget>(lookup_zs_next_t).subspan(i * nlp, nlp), selectors_t, d));
        lut_values_t.emplace_back();
        for (std::size_t t = 0; t < tables; ++t) {
            lut_values_t.back().push_back(get_lut_poly_circuit(builder, common, t, d, padded_length(common, t)));
        }
        // A length three past the padded one checks that table values beyond the table's rows are
        // handled the same way in both forms.
        longer_lut_t.push_back(get_lut_poly_circuit(builder, common, 0, d, padded_length(common, 0) + 3));
    }

    PartialWitness w;
    const auto set_all = [&](const std::vector<ExtensionTarget>& ts, const std::vector<FE>& vs) {
        for (std::size_t i = 0; i < ts.size(); ++i) ASSERT_TRUE(w.set_extension_target(ts[i], vs[i]).has_value());
    };
    const auto set_base = [&](const std::vector<Target>& ts, const std::vector<F>& vs) {
        for (std::size_t i = 0; i < ts.size(); ++i) ASSERT_TRUE(w.set_target(ts[i], vs[i]).has_value());
    };
    set_all(constants_t, constants);
    set_all(wires_t, wires);
    set_all(zs_t, zs);
    set_all(zs_next_t, zs_next);
    set_all(lookup_zs_t, lookup_zs);
    set_all(lookup_zs_next_t, lookup_zs_next);
    set_all(pps_t, pps);
    set_all(sigmas_t, sigmas);
    set_base(betas_t, betas);
    set_base(gammas_t, gammas);
    set_base(alphas_t, alphas);
    set_base(deltas_t, deltas);
    ASSERT_TRUE(w.set_extension_target(x_t, x).has_value());
    ASSERT_TRUE(w.set_extension_target(x_n_t, x_n).has_value());
    ASSERT_TRUE(w.set_hash_target(pi_hash_t, pi_hash).has_value());
    // check_circuit must succeed here, because every input is set and the circuit has no
    // constraint that random openings could break. The test compares values, not satisfiability.
    const auto checked = plonk::circuit_check::check_circuit(std::move(builder), std::move(w));
    ASSERT_TRUE(checked.has_value()) << checked.error().message();

    const plonk::vars::EvaluationVars point{constants, wires, &pi_hash};
    const auto wire = [&](std::size_t j) { return point.wire(j); };
    // The lookup selectors are taken from the native constants with the same offset and count that
    // the circuit slice used.
    const std::vector<FE> selectors(constants.begin() + static_cast<std::ptrdiff_t>(first_selector),
                                    constants.begin() + static_cast<std::ptrdiff_t>(first_selector +
                                                                                    common.num_lookup_selectors));
    const auto sld = plonk::lookup::dims(common).num_sldc;
    for (std::size_t i = 0; i < nc; ++i) {
        SCOPED_TRACE(i);
        const auto d = std::span<const F>(deltas).subspan(4 * i, 4);
        const std::vector<FE> d_ext(d.begin(), d.end());
        std::vector<FE> table_values;
        for (std::size_t t = 0; t < tables; ++t) {
            // The table value is the table polynomial evaluated at the fourth delta of the
            // repetition.
            const F v = plonk::lookup::get_lut_poly(common, t, d, padded_length(common, t)).eval(d[3]);
            EXPECT_EQ(value_of(*checked, lut_values_t[i][t]), v) << "table " << t;
            table_values.emplace_back(v);
        }
        EXPECT_EQ(value_of(*checked, longer_lut_t[i]),
                  plonk::lookup::get_lut_poly(common, 0, d, padded_length(common, 0) + 3).eval(d[3]));
        const auto native = plonk::lookup::check_lookup_constraints<FE>(
            common, wire, std::span<const FE>(lookup_zs).subspan(i * nlp, nlp),
            std::span<const FE>(lookup_zs_next).subspan(i * nlp, nlp), std::span<const FE>(selectors),
            std::span<const FE>(d_ext), std::span<const FE>(table_values));
        // There are four fixed terms, one per table and two per sum-lookup-difference column. For
        // example, two tables and 3 columns make 12 terms.
        ASSERT_EQ(native.size(), 4 + tables + 2 * sld);
        ASSERT_EQ(terms_t[i].size(), native.size());
        for (std::size_t k = 0; k < native.size(); ++k) {
            EXPECT_EQ(value_of(*checked, terms_t[i][k]), native[k]) << "term " << k;
            // With random openings no term vanishes, so a term placed at the wrong position or
            // with a wrong value cannot match just because both sides are zero.
            EXPECT_NE(native[k], FE::zero()) << "term " << k;
        }
    }
    // The whole vanishing polynomial is compared per repetition, which also covers the lookup
    // terms combined with the permutation and gate terms.
    const auto native = plonk::vanishing_poly::eval_vanishing_poly(common, x, point, zs, zs_next, lookup_zs,
                                                                   lookup_zs_next, pps, sigmas, betas, gammas,
                                                                   alphas, deltas);
    ASSERT_EQ(vanishing_t.size(), native.size());
    for (std::size_t j = 0; j < native.size(); ++j) EXPECT_EQ(value_of(*checked, vanishing_t[j]), native[j]) << j;
}

// The second run changes the wire layout (34 routed wires), the number of tables and zero
// knowledge together. Each change moves selectors and term counts.
TEST(LookupCircuit, AgreesWithThePointFormAtRandomOpenings) {
    {
        SCOPED_TRACE("one table, 37 routed wires");
        expect_circuit_matches_point_form(no_zk_config(), 1, 11);
    }
    {
        SCOPED_TRACE("two tables, 34 routed wires, zero knowledge");
        expect_circuit_matches_point_form(zk_config(), 2, 12);
    }
}

// Each list is one short of what the common data asks for, and each panics with the same message
// while the circuit is being built.
TEST(LookupCircuit, ListsShorterThanTheCircuitNeedsAreInternalFailures) {
    auto lc = recursion::testing::lookup_circuit(no_zk_config(), 1);
    const auto inner = plonk::build::build<P>(std::move(lc.builder));
    const auto& common = inner.common;
    CircuitBuilder builder(no_zk_config());
    const auto constants = builder.add_virtual_extension_targets(common.num_constants);
    const auto wires = builder.add_virtual_extension_targets(common.config.num_wires);
    const auto values = builder.add_virtual_extension_targets(common.num_lookup_polys);
    const auto selectors = builder.add_virtual_extension_targets(common.num_lookup_selectors);
    const auto deltas = builder.add_virtual_targets(4);
    const EvaluationTargets vars{constants, wires, builder.add_virtual_hash()};
    const std::span<const ExtensionTarget> v(values), s(selectors);
    const std::string short_lists = "index out of bounds: lookup values, selectors or deltas are too short";
    const std::vector<std::pair<const char*, std::function<void()>>> cases = {
        {"values", [&] { check_lookup_constraints_circuit(builder, common, vars, v.first(v.size() - 1), v, s, deltas); }},
        {"next values", [&] { check_lookup_constraints_circuit(builder, common, vars, v, v.first(1), s, deltas); }},
        {"selectors", [&] { check_lookup_constraints_circuit(builder, common, vars, v, v, s.first(4), deltas); }},
        {"deltas",
         [&] { check_lookup_constraints_circuit(builder, common, vars, v, v, s, std::span<const Target>(deltas).first(3)); }},
    };
    for (const auto& [name, call] : cases) {
        SCOPED_TRACE(name);
        platform::testing::expect_panic(call, short_lists);
    }
    // A table polynomial degree below the padded table length is refused at build time rather than
    // producing a wrong value.
    platform::testing::expect_panic([&] { get_lut_poly_circuit(builder, common, 0, deltas, 12); },
                                    "a table polynomial degree below the padded table length");
}

// ---- The verifying circuit of a proof of a circuit with tables ----

using Inner = recursion::testing::ProvedLookupCircuit;
using recursion::testing::prove_lookup_circuit;

TEST(LookupVerifierCircuit, HonestProofSatisfiesItAndTheLookupChallengesAgree) {
    const Inner inner = prove_lookup_circuit(no_zk_config(), 2);
    // These are the public inputs that the fixture's lookups produce with two tables.
    EXPECT_EQ(inner.proof.public_inputs, (std::vector<F>{F(16), F(852)}));
    auto replay =
        recursion::testing::replay_challenges(recursion::testing::Verifying(inner.data.common, no_zk_config()), inner.data, inner.proof);
    ASSERT_TRUE(replay.has_value()) << replay.error().message();
    const auto& [checked, ch, native] = *replay;
    ASSERT_EQ(ch.plonk_deltas.size(), native.plonk_deltas.size());
    // There are four lookup deltas per repetition, the same count used to slice them in the
    // random-opening test.
    ASSERT_EQ(native.plonk_deltas.size(), 4 * inner.data.common.config.num_challenges);
    for (std::size_t i = 0; i < native.plonk_deltas.size(); ++i) {
        EXPECT_EQ(value_of(checked, ch.plonk_deltas[i]), native.plonk_deltas[i]) << i;
    }
    EXPECT_EQ(value_of(checked, ch.plonk_zeta), native.plonk_zeta);
}

TEST(LookupVerifierCircuit, TamperedLookupsLeaveItUnsatisfiable) {
    const Inner inner = prove_lookup_circuit(no_zk_config(), 1);
    const FE one = FE::one();
    // The changes keep the proof's shape, so setting the witness still succeeds and only the
    // lookup constraints can fail: one opening at zeta and one at the next point.
    const std::vector<std::pair<const char*, std::function<void(InnerProof&)>>> tampers = {
        {"lookup opening at zeta", [&](InnerProof& p) { p.proof.openings.lookup_zs[1] = p.proof.openings.lookup_zs[1] + one; }},
        {"lookup opening at g zeta",
         [&](InnerProof& p) { p.proof.openings.lookup_zs_next.back() = p.proof.openings.lookup_zs_next.back() + one; }},
    };
    for (const auto& [name, tamper] : tampers) {
        SCOPED_TRACE(name);
        InnerProof p = inner.proof;
        tamper(p);
        recursion::testing::Verifying outer(inner.data.common, no_zk_config());
        auto w = outer.inputs(inner.data, p);
        ASSERT_TRUE(w.has_value()) << w.error().message();
        EXPECT_FALSE(plonk::circuit_check::check_circuit(std::move(outer.builder), std::move(*w)).has_value());
    }
}

// A circuit whose first table holds (5, 1000) instead of (5, 16) has the same
// committed data (the table is not committed: the verifier knows it), so its
// honest proof passes every check of the unaltered circuit's verifier but the
// lookup terms: the pair (5, 1000) that it looks up is not in that table.
// (One table: the order of two tables' gates, and so the selectors, follows
// the tables' hashes.)
TEST(LookupVerifierCircuit, APairOutsideTheDeclaredTableLeavesItUnsatisfiable) {
    // The native verifier rejects the altered proof against the declared circuit even though both
    // circuits commit to the same data. Only the lookup terms catch the different table.
    const auto declared = plonk::build::build<P>(recursion::testing::lookup_circuit(no_zk_config(), 1).builder);
    const Inner altered = prove_lookup_circuit(no_zk_config(), 1, true);
    EXPECT_EQ(altered.proof.public_inputs[0], F(1000));
    ASSERT_EQ(declared.verifier_only, altered.data.verifier_only);
    EXPECT_FALSE(plonk::verifier::verify_proof<P>(altered.proof, declared.verifier_only, declared.common).has_value());

    // The altered proof satisfies the verifying circuit built from its own common data, and fails
    // the one built from the declared table.
    for (const bool against_declared : {false, true}) {
        SCOPED_TRACE(against_declared ? "the declared table" : "the altered table");
        const auto& common = against_declared ? declared.common : altered.data.common;
        recursion::testing::Verifying outer(common, no_zk_config());
        auto w = outer.inputs(altered.data, altered.proof);
        ASSERT_TRUE(w.has_value()) << w.error().message();
        const auto checked = plonk::circuit_check::check_circuit(std::move(outer.builder), std::move(*w));
        EXPECT_EQ(checked.has_value(), !against_declared);
    }
}

}  // namespace
