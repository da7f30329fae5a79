// The Poseidon, Poseidon-MDS, coset-interpolation and random-access gates:
// one table-driven agreement suite (generated rows satisfy every form; the
// base form is limb 0 of the extension form; the circuit form, run through
// witness generation, equals the extension form; every generated wire is
// constrained), then each gate against an independent reference.
#include <gtest/gtest.h>

#include <functional>
#include <random>

#include "platform/testing/expect_panic.hpp"
#include "trovek/gates/coset_interpolation.hpp"
#include "trovek/gates/poseidon.hpp"
#include "trovek/gates/poseidon_mds.hpp"
#include "trovek/gates/random_access.hpp"
#include "trovek/gates/tests/circuit_eval.hpp"
#include "trovek/hash/poseidon.hpp"

namespace trovek::gates {
namespace {

using field::ExtensionAlgebra;
using field::GoldilocksField;
using field::QuadraticExtension;
using gate::GateRef;
using iop::target::Target;
using iop::generator::GeneratedValues;
using plonk::circuit_data::CircuitConfig;
using plonk::vars::EvaluationTargets;
using plonk::vars::EvaluationVars;
using plonk::vars::EvaluationVarsBaseBatch;
using F = GoldilocksField;
using E = QuadraticExtension;
using Rng = std::mt19937_64;

F rand_f(Rng& rng) { return F(rng() % F::ORDER); }
E rand_e(Rng& rng) { return E(rand_f(rng), rand_f(rng)); }

// A row: its wire and constant values.
struct Row {
    std::vector<F> wires;
    std::vector<F> constants;
};

// Sets the wires a row's generators depend on (and anything the placer
// would bind, such as extra-constant wires).
using InputFiller = std::function<void(Rng&, Row&)>;

struct GateCase {
    std::string name;
    GateRef gate;
    CircuitConfig config;  // for the circuit form
    InputFiller fill;
};

// Runs the row's generators (all of them, repeatedly until each is done) on
// a one-row witness whose other cells read 0. Returns the written wires.
std::vector<std::size_t> generate_row(const GateRef& gate, Row& row) {
    // Each wire is its own representative in a one-row partition witness, so writing a column
    // never touches another column.
    const std::size_t nw = row.wires.size();
    std::vector<std::size_t> reps(nw);
    std::iota(reps.begin(), reps.end(), 0);
    iop::witness::PartitionWitness w(reps, nw, 1);
    std::vector<bool> known(nw, false);
    // Generators get row 0 and this row's constants, so the watch-list targets name row 0 and
    // their columns index `row.wires` directly.
    auto gens = gate->generators(0, row.constants);
    // Inputs are every wire the generators depend on.
    for (const auto& g : gens) {
        // A wire watched by several generators is filled once; `known` stops a second fill, which
        // `fill_if_absent` would refuse.
        for (const auto& t : g->watch_list()) {
            const auto c = t.as_wire().column;
            if (!known[c]) {
                EXPECT_TRUE(w.fill_if_absent(c, row.wires[c]));
                known[c] = true;
            }
        }
    }
    // Generated columns in the order they were produced. EveryGeneratedWireIsConstrained perturbs
    // each of them.
    std::vector<std::size_t> written;
    std::vector<bool> done(gens.size(), false);
    // One pass is enough when generators don't depend on each other. A chain of n generators may
    // need up to n passes; the extra pass only re-checks.
    for (std::size_t pass = 0; pass < gens.size() + 1; ++pass) {
        for (std::size_t i = 0; i < gens.size(); ++i) {
            if (done[i]) continue;
            GeneratedValues out;
            auto r = gens[i]->run(w, out);
            EXPECT_TRUE(r.has_value()) << r.error().message();
            // A run that returns false is left undone and retried on the next pass. An error is
            // reported by the expectation above and is also retried.
            if (!r.has_value() || !*r) continue;
            done[i] = true;
            for (const auto& [t, v] : out.target_values) {
                const auto c = t.as_wire().column;
                // A generator may not overwrite an input or another generator's output. Either
                // would make the row depend on run order.
                EXPECT_FALSE(known[c]) << "wire " << c << " written twice";
                EXPECT_TRUE(w.fill_if_absent(c, v));
                // The written value is copied back into the row, so the caller gets a completed
                // witness row.
                row.wires[c] = v;
                known[c] = true;
                written.push_back(c);
            }
        }
    }
    // A generator still undone after every pass means its inputs never became available.
    for (std::size_t i = 0; i < gens.size(); ++i) EXPECT_TRUE(done[i]) << "generator " << i << " never ran";
    return written;
}

std::vector<E> eval_ext(const GateRef& gate, const std::vector<E>& wires, const std::vector<E>& constants) {
    // A default `HashOut` fills the hash slot of the evaluation vars for every call in this suite.
    const hash::hash_types::HashOut h{};
    return gate->eval_unfiltered(EvaluationVars{constants, wires, &h});
}

std::vector<E> embed(const std::vector<F>& xs) {
    std::vector<E> out;
    // Lifts each base value into the extension, so base-field rows can be fed to the extension
    // form.
    for (auto x : xs) out.emplace_back(x);
    return out;
}

// Base batch over several rows, point k = rows[k]; returns per row.
std::vector<std::vector<F>> eval_base_batch(const GateRef& gate, const std::vector<Row>& rows) {
    const std::size_t n = rows.size();
    // All rows are assumed to have the same shape as row 0.
    const std::size_t nw = rows[0].wires.size(), nc = rows[0].constants.size();
    // The layout is point-major within each column: wire j of row k sits at j*n+k. With three
    // rows, wire 2 of row 1 is at index 7.
    std::vector<F> wires(nw * n), consts(nc * n);
    for (std::size_t k = 0; k < n; ++k) {
        for (std::size_t j = 0; j < nw; ++j) wires[j * n + k] = rows[k].wires[j];
        for (std::size_t j = 0; j < nc; ++j) consts[j * n + k] = rows[k].constants[j];
    }
    const hash::hash_types::HashOut h{};
    const auto res = gate->eval_unfiltered_base_batch(EvaluationVarsBaseBatch{n, consts, wires, &h});
    EXPECT_EQ(res.size(), gate->num_constraints() * n);
    std::vector<std::vector<F>> out(n, std::vector<F>(gate->num_constraints()));
    for (std::size_t c = 0; c < gate->num_constraints(); ++c) {
        // The batch result uses the same layout per constraint (c*n+k). This loop transposes it
        // back to one vector per row.
        for (std::size_t k = 0; k < n; ++k) out[k][c] = res[c * n + k];
    }
    return out;
}

Row random_row(const GateRef& gate, Rng& rng) {
    // Wires and constants are independent random values, so the row satisfies no constraint. It is
    // only used to compare forms on arbitrary inputs.
    Row r{std::vector<F>(gate->num_wires()), std::vector<F>(gate->num_constants())};
    for (auto& x : r.wires) x = rand_f(rng);
    for (auto& x : r.constants) x = rand_f(rng);
    return r;
}

Row generated_row(const GateCase& c, Rng& rng, std::vector<std::size_t>* written = nullptr) {
    Row r{std::vector<F>(c.gate->num_wires()), std::vector<F>(c.gate->num_constants())};
    // Constants are drawn before `fill` runs because fillers such as `fill_random_access` copy
    // constants into extra-constant wires.
    for (auto& x : r.constants) x = rand_f(rng);
    c.fill(rng, r);
    // Only the inputs set by `fill` are seeded. Every other wire the gate uses must come from its
    // generators, or it stays 0.
    auto w = generate_row(c.gate, r);
    if (written) *written = std::move(w);
    return r;
}

bool all_zero(const std::vector<E>& v) {
    return std::all_of(v.begin(), v.end(), [](const E& x) { return x.is_zero(); });
}

// ---- The gates under test ----

CircuitConfig wide_config() {
    auto c = CircuitConfig::standard_recursion_config();  // 80 routed wires: the MDS-gate path
    return c;
}

void fill_poseidon(Rng& rng, Row& r, std::uint64_t swap) {
    // Wires 0..11 are the input state and wire 24 is the swap flag. These are exactly the
    // generator's watch list checked in ShapeAndConstraintPositions.
    for (std::size_t i = 0; i < 12; ++i) r.wires[i] = rand_f(rng);
    r.wires[24] = F(swap);
}

void fill_mds(Rng& rng, Row& r) {
    // Wires 0..23 are the twelve extension inputs, two limbs each. Outputs start at wire 24.
    for (std::size_t i = 0; i < 24; ++i) r.wires[i] = rand_f(rng);
}

void fill_coset(const coset_interpolation::CosetShape& s, Rng& rng, Row& r) {
    // The shift is drawn from 1..ORDER-1 because a zero shift makes generation panic, as
    // EvaluatesThePolynomialThroughTheCoset checks.
    r.wires[s.wire_shift()] = F(rng() % (F::ORDER - 1) + 1);
    for (std::size_t i = 0; i < s.num_points(); ++i) {
        // Each value and the evaluation point are extension elements stored as two consecutive
        // base wires, limb 0 first.
        r.wires[s.wire_value(i)] = rand_f(rng);
        r.wires[s.wire_value(i) + 1] = rand_f(rng);
    }
    r.wires[s.wire_evaluation_point()] = rand_f(rng);
    r.wires[s.wire_evaluation_point() + 1] = rand_f(rng);
}

void fill_random_access(const random_access::RandomAccessShape& s, Rng& rng, Row& r) {
    for (std::size_t k = 0; k < s.num_copies; ++k) {
        // The index is drawn below `vec_size()` because larger indices make the generator return
        // an error.
        r.wires[s.wire_access_index(k)] = F(rng() % s.vec_size());
        for (std::size_t i = 0; i < s.vec_size(); ++i) r.wires[s.wire_list_item(i, k)] = rand_f(rng);
    }
    // Extra-constant wires copy the row's constants, standing in for the binding the placer would
    // add. Without it those wires would not match the constants.
    for (std::size_t j = 0; j < s.num_extra_constants; ++j) r.wires[s.wire_extra_constant(j)] = r.constants[j];
}

GateRef coset_gate(std::size_t bits, std::size_t max_degree) {
    return GateRef::make<coset_interpolation::CosetInterpolationGate>(
        coset_interpolation::CosetInterpolationGate::with_max_degree(bits, max_degree));
}

std::vector<GateCase> cases() {
    using random_access::RandomAccessShape;
    std::vector<GateCase> out;
    const auto rc1 = CircuitConfig::recursion_circuit_1();
    // The two swap values route the input through the gate differently, so each gets its own case.
    out.push_back({"poseidon swap 0", poseidon::poseidon_gate(), rc1, [](Rng& g, Row& r) { fill_poseidon(g, r, 0); }});
    out.push_back({"poseidon swap 1", poseidon::poseidon_gate(), rc1, [](Rng& g, Row& r) { fill_poseidon(g, r, 1); }});
    // Same gate under the wider recursion config, so the circuit form is built along the other
    // path.
    out.push_back({"poseidon mds-gate path", poseidon::poseidon_gate(), wide_config(),
                   [](Rng& g, Row& r) { fill_poseidon(g, r, 1); }});
    out.push_back({"poseidon mds", poseidon_mds::poseidon_mds_gate(), wide_config(), fill_mds});
    // Pairs of subgroup bits and degree cap. They cover a two-point coset, caps above and below
    // the point count, and a cap of 2 that forces a low per-constraint degree.
    for (auto [b, m] : {std::pair{1, 8}, {3, 8}, {4, 8}, {4, 2}, {4, 9}}) {
        const auto g = coset_gate(b, m);
        const auto shape = g.as<coset_interpolation::CosetInterpolationGate>()->shape();
        out.push_back({fmt::format("coset {} {}", b, m), g, rc1,
                       [shape](Rng& rng, Row& r) { fill_coset(shape, rng, r); }});
    }
    // Bits 0 to 5 give lists from one item up to the largest size, all under the same wire and
    // constant budget.
    for (std::size_t bits : {0, 1, 3, 5}) {
        const auto shape = RandomAccessShape::for_config(bits, 135, 37, 2);
        out.push_back({fmt::format("random access {}", bits), GateRef::make<random_access::RandomAccessGate>(shape),
                       rc1, [shape](Rng& rng, Row& r) { fill_random_access(shape, rng, r); }});
    }
    return out;
}

class HashGatesAgreement : public ::testing::TestWithParam<GateCase> {};

TEST_P(HashGatesAgreement, GeneratedRowsSatisfyExtensionAndBaseForms) {
    const GateCase& c = GetParam();
    // A fixed seed per test makes failures reproducible. Each test uses a different seed so they
    // draw different rows.
    Rng rng(1);
    std::vector<Row> rows;
    // Three rows make the base batch run with n > 1, which exercises the interleaved layout.
    for (int k = 0; k < 3; ++k) rows.push_back(generated_row(c, rng));
    for (const auto& r : rows) {
        const auto ext = eval_ext(c.gate, embed(r.wires), embed(r.constants));
        ASSERT_EQ(ext.size(), c.gate->num_constraints());
        EXPECT_TRUE(all_zero(ext));
    }
    for (const auto& v : eval_base_batch(c.gate, rows)) {
        for (std::size_t i = 0; i < v.size(); ++i) EXPECT_EQ(v[i], F::zero()) << "constraint " << i;
    }
}

TEST_P(HashGatesAgreement, BaseFormIsLimbZeroOfExtensionForm) {
    const GateCase& c = GetParam();
    Rng rng(2);
    std::vector<Row> rows;
    // Random rows give nonzero constraint values, so the comparison checks actual values rather
    // than zeros on both sides.
    for (int k = 0; k < 4; ++k) rows.push_back(random_row(c.gate, rng));
    const auto base = eval_base_batch(c.gate, rows);
    for (std::size_t k = 0; k < rows.size(); ++k) {
        const auto ext = eval_ext(c.gate, embed(rows[k].wires), embed(rows[k].constants));
        ASSERT_EQ(ext.size(), base[k].size());
        for (std::size_t i = 0; i < ext.size(); ++i) {
            EXPECT_EQ(ext[i].c0, base[k][i]) << "constraint " << i;
            // Evaluated on lifted base values, the extension form must not leak into the second
            // limb.
            EXPECT_EQ(ext[i].c1, F::zero());
        }
    }
}

TEST_P(HashGatesAgreement, EveryGeneratedWireIsConstrained) {
    const GateCase& c = GetParam();
    Rng rng(3);
    std::vector<std::size_t> written;
    const Row row = generated_row(c, rng, &written);
    ASSERT_FALSE(written.empty());
    for (const auto w : written) {
        // The row is rebuilt for every wire so exactly one wire is off by one at a time.
        auto wires = embed(row.wires);
        wires[w] = wires[w] + E::one();
        // If no constraint notices the change, the generator could write any value there and still
        // pass.
        EXPECT_FALSE(all_zero(eval_ext(c.gate, wires, embed(row.constants)))) << "wire " << w;
    }
}

TEST_P(HashGatesAgreement, CircuitFormEqualsExtensionForm) {
    const GateCase& c = GetParam();
    Rng rng(4);
    plonk::circuit_builder::CircuitBuilder builder(c.config);
    // Wires and constants become virtual extension targets, so the circuit computes the extension
    // form symbolically.
    const auto wire_targets = builder.add_virtual_extension_targets(c.gate->num_wires());
    const auto const_targets = builder.add_virtual_extension_targets(c.gate->num_constants());
    const auto hash = builder.add_virtual_hash();
    const auto out = c.gate->eval_unfiltered_circuit(builder, EvaluationTargets{const_targets, wire_targets, hash});
    ASSERT_EQ(out.size(), c.gate->num_constraints());

    std::vector<E> wires(wire_targets.size()), consts(const_targets.size());
    iop::witness::PartialWitness pw;
    for (std::size_t j = 0; j < wires.size(); ++j) {
        wires[j] = rand_e(rng);
        // Every wire and constant target gets a random extension value, independent of any
        // generator.
        ASSERT_TRUE(pw.set_extension_target(wire_targets[j], wires[j]).has_value());
    }
    for (std::size_t j = 0; j < consts.size(); ++j) {
        consts[j] = rand_e(rng);
        ASSERT_TRUE(pw.set_extension_target(const_targets[j], consts[j]).has_value());
    }
    testing::CircuitRun run;
    // Witness generation evaluates the arithmetic the gate added to `builder`, so each `out[i]`
    // gets a concrete value.
    const auto st = testing::run_circuit(builder, std::move(pw), run);
    ASSERT_TRUE(st.has_value()) << st.error().message();
    const auto expected = eval_ext(c.gate, wires, consts);
    // Each constraint target must equal the directly evaluated extension constraint at the same
    // index.
    for (std::size_t i = 0; i < out.size(); ++i) EXPECT_EQ(run.value(out[i]), expected[i]) << "constraint " << i;
}

INSTANTIATE_TEST_SUITE_P(Gates, HashGatesAgreement, ::testing::ValuesIn(cases()),
                         [](const auto& info) {
                             // Test names may only contain letters, digits and underscores, so
                             // "coset 4 8" becomes "coset_4_8".
                             std::string s = info.param.name;
                             for (auto& ch : s) {
                                 if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
                             }
                             return s;
                         });

// ---- Poseidon gate against the native permutation ----

Row poseidon_row(const hash::poseidon::State& input, std::uint64_t swap) {
    // The Poseidon gate uses 135 wires and no constants.
    Row r{std::vector<F>(135), {}};
    for (std::size_t i = 0; i < 12; ++i) r.wires[i] = input[i];
    r.wires[24] = F(swap);
    generate_row(poseidon::poseidon_gate(), r);
    return r;
}

TEST(PoseidonGateTest, OutputsAreTheNativePermutation) {
    using hash::poseidon::State;
    Rng rng(5);
    // The inputs are the zero state, the counting state 0..11, and four random states.
    std::vector<State> inputs{State{}};
    State counting;
    for (std::size_t i = 0; i < 12; ++i) counting[i] = F(i);
    inputs.push_back(counting);
    for (int k = 0; k < 4; ++k) {
        State s;
        for (auto& x : s) x = rand_f(rng);
        inputs.push_back(s);
    }
    for (const auto& in : inputs) {
        for (std::uint64_t swap : {0, 1}) {
            const Row r = poseidon_row(in, swap);
            State swapped = in;
            if (swap == 1) {
                // Swap 1 exchanges lanes 0..3 with lanes 4..7 before the permutation. The
                // reference is given the already swapped state.
                for (std::size_t i = 0; i < 4; ++i) std::swap(swapped[i], swapped[i + 4]);
            }
            const State expected = hash::poseidon::poseidon_reference(swapped);
            for (std::size_t i = 0; i < 12; ++i) EXPECT_EQ(r.wires[12 + i], expected[i]) << i;
            for (std::size_t i = 0; i < 4; ++i) {
                // Wires 25..28 hold swap*(in[i+4]-in[i]). They are zero when swap is 0 and the
                // lane difference when swap is 1.
                EXPECT_EQ(r.wires[25 + i], F(swap) * (in[i + 4] - in[i]));
            }
        }
    }
    // The zero state's published image.
    EXPECT_EQ(poseidon_row(State{}, 0).wires[12].canonical(), 0x3c18a9786cb0b359ull);
    // The counting input's first output lane is also pinned to a fixed value, independent of
    // `poseidon_reference`.
    EXPECT_EQ(poseidon_row(counting, 0).wires[12].canonical(), 0xd64e1e3efc5b8e9eull);
}

TEST(PoseidonGateTest, ShapeAndConstraintPositions) {
    const auto& g = poseidon::poseidon_gate();
    EXPECT_EQ(g.id(), "PoseidonGate(PhantomData<trovek_field::goldilocks_field::GoldilocksField>)<WIDTH=12>");
    EXPECT_EQ(g->num_wires(), 135u);
    EXPECT_EQ(g->num_constants(), 0u);
    EXPECT_EQ(g->degree(), 7u);
    EXPECT_EQ(g->num_constraints(), 123u);
    EXPECT_EQ(g->num_ops(), 1u);
    EXPECT_TRUE(g->extra_constant_wires().empty());
    // Generators are asked for row 7 so the watch list must carry that row, not a hard-coded 0.
    const auto gens = g->generators(7, {});
    ASSERT_EQ(gens.size(), 1u);
    EXPECT_EQ(gens[0]->id(), "PoseidonGenerator");
    std::vector<Target> deps = Target::wires_from_range(7, 0, 12);
    deps.push_back(Target::wire(7, 24));
    EXPECT_EQ(gens[0]->watch_list(), deps);

    Rng rng(6);
    hash::poseidon::State in;
    for (auto& x : in) x = rand_f(rng);
    const Row r = poseidon_row(in, 1);
    // An output wire is checked by exactly its own final constraint.
    for (std::size_t i = 0; i < 12; ++i) {
        auto wires = embed(r.wires);
        wires[12 + i] = wires[12 + i] + E::one();
        const auto c = eval_ext(g, wires, {});
        // With 123 constraints, output i is checked only by constraint 111+i, so the last twelve
        // constraints are the output checks (111+11=122).
        for (std::size_t k = 0; k < c.size(); ++k) EXPECT_EQ(c[k].is_zero(), k != 111 + i) << i << " " << k;
    }
    // A swap flag other than 0 or 1 is not swapped and fails constraint 0.
    Row bad = poseidon_row(in, 2);
    EXPECT_FALSE(eval_ext(g, embed(bad.wires), {})[0].is_zero());
}

// ---- Poseidon MDS gate ----

TEST(PoseidonMdsGateTest, UnitInputGivesTheMatrixColumn) {
    const auto& g = poseidon_mds::poseidon_mds_gate();
    EXPECT_EQ(g.id(), "PoseidonMdsGate(PhantomData<trovek_field::goldilocks_field::GoldilocksField>)<WIDTH=12>");
    EXPECT_EQ(g->num_wires(), 48u);
    EXPECT_EQ(g->degree(), 1u);
    EXPECT_EQ(g->num_constraints(), 24u);
    Row r{std::vector<F>(48), {}};
    // Wire 0 is limb 0 of input 0. The unit vector picks out one matrix column, which lands in the
    // limb-0 wires of the outputs.
    r.wires[0] = F(1);
    generate_row(g, r);
    const std::uint64_t expected[12] = {25, 20, 34, 18, 39, 13, 13, 28, 2, 16, 41, 15};
    for (std::size_t i = 0; i < 12; ++i) {
        EXPECT_EQ(r.wires[24 + 2 * i], F(expected[i]));
        EXPECT_EQ(r.wires[25 + 2 * i], F::zero());
    }
    // Constraint order: output 0 limb 1 is constraint 1, output 11 limb 0 is constraint 22.
    for (auto [wire, constraint] : {std::pair{25, 1}, {46, 22}}) {
        auto wires = embed(r.wires);
        wires[wire] = wires[wire] + E::one();
        const auto c = eval_ext(g, wires, {});
        for (std::size_t k = 0; k < c.size(); ++k) EXPECT_EQ(c[k].is_zero(), k != std::size_t(constraint));
    }
    // Input index 12 is one past the twelve-lane width, so the accessor must panic.
    platform::testing::expect_panic([] { poseidon_mds::PoseidonMdsGate::wire_input(12); },
                                    "assertion failed: i < SPONGE_WIDTH");
}

// ---- Coset interpolation gate ----

TEST(CosetInterpolationGateTest, IdsCarryTheExactWeights) {
    // A cap of 5 on a two-point coset yields degree 2 here. The id also prints one barycentric
    // weight per coset point.
    EXPECT_EQ(coset_gate(1, 5).id(),
              "CosetInterpolationGate { subgroup_bits: 1, degree: 2, barycentric_weights: [9223372034707292161, "
              "9223372034707292160], _phantom: PhantomData<trovek_field::goldilocks_field::GoldilocksField> }<D=2>");
    // Eight weights for three subgroup bits. A cap of 8 is kept as the degree.
    EXPECT_EQ(coset_gate(3, 8).id(),
              "CosetInterpolationGate { subgroup_bits: 3, degree: 8, barycentric_weights: [16140901060737761281, "
              "2097152, 35184372088832, 137438953440, 2305843008676823040, 18446744069412487169, "
              "18446708885042495489, 18446743931975630881], _phantom: "
              "PhantomData<trovek_field::goldilocks_field::GoldilocksField> }<D=2>");
    // Sixteen weights for four bits. With cap 8 the gate reports degree 6.
    EXPECT_EQ(coset_gate(4, 8).id(),
              "CosetInterpolationGate { subgroup_bits: 4, degree: 6, barycentric_weights: [17293822565076172801, "
              "256, 1048576, 4294967296, 17592186044416, 72057594037927936, 68719476720, 281474976645120, "
              "1152921504338411520, 18446744069414584065, 18446744069413535745, 18446744065119617025, "
              "18446726477228539905, 18374686475376656385, 18446744000695107601, 18446462594437939201], "
              "_phantom: PhantomData<trovek_field::goldilocks_field::GoldilocksField> }<D=2>");
    const auto g = coset_gate(4, 8);
    EXPECT_EQ(g->num_wires(), 47u);
    EXPECT_EQ(g->num_constraints(), 12u);
    EXPECT_EQ(g->degree(), 6u);
}

TEST(CosetInterpolationGateTest, EvaluatesThePolynomialThroughTheCoset) {
    Rng rng(8);
    const auto g = coset_gate(4, 8);
    const auto& s = g.as<coset_interpolation::CosetInterpolationGate>()->shape();
    const auto domain = F::power_of_two_subgroup(4);
    // The values sample x^m on the 16-point coset. Since m is at most 15, the interpolant is x^m
    // itself, so its value at `point` must be point^m. For m=0 that is one.
    for (std::size_t m : {0, 1, 5, 15}) {
        Row r{std::vector<F>(g->num_wires()), {}};
        const F shift = F(rng() % (F::ORDER - 1) + 1);
        const E point = rand_e(rng);
        r.wires[s.wire_shift()] = shift;
        r.wires[s.wire_evaluation_point()] = point.c0;
        r.wires[s.wire_evaluation_point() + 1] = point.c1;
        // Value i is (shift*domain[i])^m. Limb 1 stays 0, so the values lie in the base field.
        for (std::size_t i = 0; i < 16; ++i) r.wires[s.wire_value(i)] = (shift * domain[i]).exp_u64(m);
        generate_row(g, r);
        E expected = E::one();
        for (std::size_t k = 0; k < m; ++k) expected = expected * point;
        EXPECT_EQ(E(r.wires[s.wire_evaluation_value()], r.wires[s.wire_evaluation_value() + 1]), expected) << m;
    }
    Row zero{std::vector<F>(g->num_wires()), {}};
    // An all-zero row has shift 0, and generation must panic rather than produce a value.
    EXPECT_THROW(generate_row(g, zero), platform::Panic);  // zero shift: "Tried to invert zero"
}

// ---- Random-access gate ----

TEST(RandomAccessGateTest, ShapeOfTheRecursionConfiguration) {
    const auto shape = random_access::RandomAccessShape::for_config(3, 135, 37, 2);
    // Three bits with this wire budget fit three copies and two extra constants.
    EXPECT_EQ(shape.num_copies, 3u);
    EXPECT_EQ(shape.num_extra_constants, 2u);
    const random_access::RandomAccessGate g(shape);
    EXPECT_EQ(g.id(),
              "RandomAccessGate { bits: 3, num_copies: 3, num_extra_constants: 2, _phantom: "
              "PhantomData<trovek_field::goldilocks_field::GoldilocksField> }<D=2>");
    EXPECT_EQ(g.num_wires(), 41u);
    EXPECT_EQ(g.degree(), 4u);
    EXPECT_EQ(g.num_constraints(), 17u);
    // The expected positions fit ten wires per copy: index at 10k, claimed element at 10k+1, items
    // from 10k+2, so item 7 of copy 1 is 19. Extra constants follow at 30 and 31, then three bits
    // per copy from 32, so bit 0 of copy 1 is 35. That totals 41.
    EXPECT_EQ(shape.wire_access_index(1), 10u);
    EXPECT_EQ(shape.wire_claimed_element(1), 11u);
    EXPECT_EQ(shape.wire_list_item(7, 1), 19u);
    EXPECT_EQ(shape.wire_bit(0, 1), 35u);
    EXPECT_EQ(g.extra_constant_wires(), (std::vector<gate::ConstantWire>{{0, 30}, {1, 31}}));
    // Five bits leave room for only one copy.
    EXPECT_EQ(random_access::RandomAccessShape::for_config(5, 135, 37, 2).num_copies, 1u);
    // Lowering the third argument from 37 to 34 leaves no room for extra constants.
    EXPECT_EQ(random_access::RandomAccessShape::for_config(5, 135, 34, 2).num_extra_constants, 0u);
}

TEST(RandomAccessGateTest, EveryIndexSelectsItsItemAndLargerIndicesAreRefused) {
    const auto shape = random_access::RandomAccessShape::for_config(3, 135, 37, 2);
    const GateRef g = GateRef::make<random_access::RandomAccessGate>(shape);
    Rng rng(9);
    for (std::uint64_t index = 0; index < 8; ++index) {
        // The constants 3 and 4 are copied into the extra-constant wires by `fill_random_access`.
        Row r{std::vector<F>(g->num_wires()), {F(3), F(4)}};
        fill_random_access(shape, rng, r);
        r.wires[shape.wire_access_index(1)] = F(index);
        generate_row(g, r);
        EXPECT_EQ(r.wires[shape.wire_claimed_element(1)], r.wires[shape.wire_list_item(index, 1)]);
        // The bit wires must hold the index in binary, least significant bit first. For index 6
        // they are 0, 1, 1.
        for (std::size_t i = 0; i < 3; ++i) EXPECT_EQ(r.wires[shape.wire_bit(i, 1)], F((index >> i) & 1));
        EXPECT_TRUE(all_zero(eval_ext(g, embed(r.wires), embed(r.constants))));
    }
    // Indices 8 and 9 are just past the eight items. ORDER-1 is the largest field element.
    for (std::uint64_t index : {std::uint64_t{8}, std::uint64_t{9}, F::ORDER - 1}) {
        std::vector<std::size_t> reps(g->num_wires());
        std::iota(reps.begin(), reps.end(), 0);
        iop::witness::PartitionWitness w(reps, g->num_wires(), 1);
        Row r{std::vector<F>(g->num_wires()), {F(0), F(0)}};
        fill_random_access(shape, rng, r);
        r.wires[shape.wire_access_index(0)] = F(index);
        // Every wire is filled up front, so the generator has all its inputs and must fail on the
        // index alone.
        for (std::size_t j = 0; j < r.wires.size(); ++j) ASSERT_TRUE(w.fill_if_absent(j, r.wires[j]));
        GeneratedValues out;
        const auto res = g->generators(0, {})[0]->run(w, out);
        ASSERT_FALSE(res.has_value());
        EXPECT_EQ(res.error().message(),
                  fmt::format("Random access index {} is out of range for a list of 8 items", index));
        // A refused index must leave the output buffer empty, with no partial writes.
        EXPECT_EQ(out.size(), 0u);
    }
}

}  // namespace
}  // namespace trovek::gates
