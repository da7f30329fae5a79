// Prover and verifier round trips over the three configurations with and
// without zero knowledge, the warm-up schedule, and the independent
// identities: quotient times Z_H equals the vanishing polynomial at points
// off the coset (point form against the prover's batch form and
// interpolation), recombined masked chunks give the quotient back, the
// identity permutation gives Z = 1, a broken witness makes proving fail.
#include "trovek/plonk/prover.hpp"

#include <gtest/gtest.h>

#include "platform/testing/expect_panic.hpp"
#include "trovek/field/cosets.hpp"
#include "trovek/fri/oracle.hpp"
#include "trovek/iop/challenger.hpp"
#include "trovek/iop/generator.hpp"
#include "trovek/plonk/get_challenges.hpp"
#include "trovek/plonk/partial_products_zs.hpp"
#include "trovek/plonk/tests/proving_fixture.hpp"
#include "trovek/plonk/quotient.hpp"
#include "trovek/plonk/vanishing_poly.hpp"
#include "trovek/plonk/verifier.hpp"

namespace trovek::plonk {
namespace {

using circuit_data::CircuitConfig;
using config::Blake3GoldilocksConfig;
using config::PoseidonGoldilocksConfig;
using field::PolynomialCoeffs;
using field::PolynomialValues;
using testing::Shape;
using F = field::GoldilocksField;
using E = field::QuadraticExtension;

// `name` labels the instantiated test and is what `PrintTo` shows; `blake3` picks the hash
// configuration in the parameterized test.
struct Case {
    const char* name;
    CircuitConfig config;
    bool blake3;
    Shape shape;
};

// gtest calls this overload to print a failing parameter, so only the short name appears instead
// of the whole config.
void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }

template <class C>
void round_trip(const Case& c) {
    auto t = testing::toy_circuit(c.config, c.shape, 7);
    auto data = build::build<C>(std::move(t.builder));
    util::timing::TimingTree timing;
    auto inputs_again = t.inputs;
    auto first = prover::prove_maybe_warmup<C>(data.prover_only, data.common, std::move(t.inputs), timing);
    ASSERT_TRUE(first.has_value()) << first.error().full_chain();
    EXPECT_FALSE(data.prover_only.generator_schedule.empty());
    const auto schedule = data.prover_only.generator_schedule;
    auto second = prover::prove_maybe_warmup<C>(data.prover_only, data.common, std::move(inputs_again), timing);
    ASSERT_TRUE(second.has_value()) << second.error().full_chain();
    EXPECT_EQ(data.prover_only.generator_schedule, schedule);
    EXPECT_EQ(first->public_inputs, second->public_inputs);

    const auto& o = first->proof.openings;
    // A random polynomial is opened only with zero knowledge. No lookup Zs are expected from these
    // toy circuits.
    EXPECT_EQ(o.random_polys.size(), c.config.zero_knowledge ? 1u : 0u);
    EXPECT_TRUE(o.lookup_zs.empty());
    EXPECT_TRUE(o.has_shape_of(data.common));
    const auto batches = o.to_fri_openings().batches;
    // The FRI openings form two batches. The second has one value per challenge. With zero
    // knowledge, the random polynomial's opening is the last value of the first batch.
    ASSERT_EQ(batches.size(), 2u);
    EXPECT_EQ(batches[1].values.size(), c.config.num_challenges);
    if (c.config.zero_knowledge) {
        EXPECT_EQ(batches[0].values.back(), o.random_polys[0]);
    }

    auto v = verifier::verify_proof<C>(*second, data.verifier_only, data.common);
    EXPECT_TRUE(v.has_value()) << v.error().message();

    // The compact path: oracle 0 recomputed from the circuit's polynomials.
    const auto& polys = data.prover_only.constants_sigmas_batch.polynomials;
    // Clearing every oracle-0 Merkle eval and the constants and sigma openings mimics what the
    // compact bytes carry. Verification then succeeds only if oracle 0 is correctly recomputed
    // from `polys`.
    auto compact = *first;
    for (auto& round : compact.proof.opening_proof.query_round_proofs) {
        round.initial_trees_proof.evals_proofs[0] = {};
    }
    compact.proof.openings.constants.assign(compact.proof.openings.constants.size(), E::zero());
    compact.proof.openings.plonk_sigmas.assign(compact.proof.openings.plonk_sigmas.size(), E::zero());
    v = verifier::verify_proof<C>(std::move(compact), data.verifier_only, data.common,
                                  std::span<const PolynomialCoeffs<F>>(polys));
    EXPECT_TRUE(v.has_value()) << v.error().message();

    // The verifier's transcript replays the prover's: the full proof and its
    // compact form (constants and sigmas recomputed) give equal challenges.
    const auto pi_hash = hash::poseidon::PoseidonHash::hash_no_pad(first->public_inputs);
    auto open_full = first->proof.openings;
    auto open_compact = first->proof.openings;
    open_compact.constants.assign(open_compact.constants.size(), E::zero());
    const auto ch_full = get_challenges::get_challenges<C>(pi_hash, first->proof, open_full, std::nullopt,
                                                          data.verifier_only.circuit_digest, data.common);
    const auto ch_compact = get_challenges::get_challenges<C>(pi_hash, first->proof, open_compact,
                                                             std::span<const PolynomialCoeffs<F>>(polys),
                                                             data.verifier_only.circuit_digest, data.common);
    EXPECT_EQ(ch_full, ch_compact);
    EXPECT_EQ(open_compact, open_full);
    // There is one permutation beta per challenge, and no deltas because no lookups are present.
    EXPECT_EQ(ch_full.plonk_betas.size(), c.config.num_challenges);
    EXPECT_TRUE(ch_full.plonk_deltas.empty());
}

class RoundTripTest : public ::testing::TestWithParam<Case> {};

TEST_P(RoundTripTest, ProvesReplaysAndVerifies) {
    const auto& c = GetParam();
    if (c.blake3) {
        round_trip<Blake3GoldilocksConfig>(c);
    } else {
        round_trip<PoseidonGoldilocksConfig>(c);
    }
}

// The lambda names each instance after its `Case::name`, so filters and reports show names such as
// "poseidon_zk".
INSTANTIATE_TEST_SUITE_P(
    Configurations, RoundTripTest,
    ::testing::Values(
        Case{"poseidon_arith", testing::fast(CircuitConfig::recursion_circuit_1()), false, Shape::Arithmetic},
        Case{"poseidon_hash", testing::fast(CircuitConfig::recursion_circuit_1()), false,
             Shape::WithHashAndRandomAccess},
        Case{"poseidon_zk", testing::with_zk(testing::fast(CircuitConfig::recursion_circuit_1()), true), false,
             Shape::Arithmetic},
        Case{"blake3_zk_arith_rate3", testing::fast(CircuitConfig::recursion_circuit_2(3), 2), true,
             Shape::Arithmetic},
        Case{"blake3_nozk_hash", testing::with_zk(testing::fast(CircuitConfig::recursion_circuit_2()), false), true,
             Shape::WithHashAndRandomAccess},
        Case{"standard_arith", testing::fast(CircuitConfig::standard_recursion_config()), false, Shape::Arithmetic},
        Case{"standard_zk_blake3", testing::with_zk(testing::fast(CircuitConfig::standard_recursion_config(), 2), true),
             true, Shape::WithHashAndRandomAccess}),
    [](const ::testing::TestParamInfo<Case>& info) { return std::string(info.param.name); });

#ifdef TROVEK_PLONK_SLOW_TESTS
// The two production configurations as they are (rate 7 and 22
// proof-of-work bits for the zero-knowledge BLAKE3 one).
INSTANTIATE_TEST_SUITE_P(
    Production, RoundTripTest,
    ::testing::Values(Case{"circuit_1", CircuitConfig::recursion_circuit_1(), false, Shape::WithHashAndRandomAccess},
                      Case{"circuit_2", CircuitConfig::recursion_circuit_2(), true, Shape::WithHashAndRandomAccess}),
    [](const ::testing::TestParamInfo<Case>& info) { return std::string(info.param.name); });
#endif

// ---- Independent identities ----

template <class C>
struct Committed {
    // Holds what the identity tests need: circuit data, the public-input hash, the committed wire
    // and Z batches, and the fixed challenges.
    circuit_data::CircuitData<C> data;
    hash::hash_types::HashOut pi_hash;
    fri::oracle::PolynomialBatch<C> wires;
    fri::oracle::PolynomialBatch<C> zs;
    std::vector<F> betas, gammas, alphas;
};

// Runs the prover's stages up to the quotient with fixed challenges.
template <class C>
Committed<C> commit_toy(const CircuitConfig& config) {
    // Repeats the prover's early stages by hand: partial witness generation, public-input hashing,
    // the full witness matrix, and the wire commitment. Fixed challenges replace transcript ones,
    // e.g. for two challenges betas 1000, 1001, gammas 2000, 2007 and alphas 3000, 3011.
    auto t = testing::toy_circuit(config, Shape::WithHashAndRandomAccess, 3);
    Committed<C> out{build::build<C>(std::move(t.builder)), {}, {}, {}, {}, {}, {}};
    const auto& common = out.data.common;
    const auto& prover = out.data.prover_only;
    const iop::generator::GenerationData gen{prover.generators, &prover.generators_by_watch,
                                             prover.representative_map, common.config.num_wires, common.degree()};
    auto w = iop::generator::generate_partial_witness(std::move(t.inputs), gen, false);
    EXPECT_TRUE(w.has_value());
    out.pi_hash = hash::poseidon::PoseidonHash::hash_no_pad(w->witness.get_targets(prover.public_input_targets));
    auto matrix = std::move(w->witness).full_witness();
    std::vector<PolynomialValues<F>> cols;
    for (const auto& c : matrix.wire_values) cols.emplace_back(c);
    util::timing::TimingTree timing;
    const std::size_t rate = common.config.fri_config.rate_bits;
    out.wires = fri::oracle::PolynomialBatch<C>::from_values(cols, rate, false, 0, timing, nullptr);
    for (std::size_t i = 0; i < common.config.num_challenges; ++i) {
        out.betas.push_back(F(1000 + i));
        out.gammas.push_back(F(2000 + 7 * i));
        out.alphas.push_back(F(3000 + 11 * i));
    }
    auto lists = prover::all_wires_permutation_partial_products(matrix, out.betas, out.gammas, prover, common);
    std::vector<PolynomialValues<F>> zs;
    // The Z batch puts every challenge's Z (the last list entry) first, then each challenge's
    // partial products. The quotient test slices the openings in that same order: nc Zs, then nc *
    // num_partial_products products.
    for (auto& l : lists) zs.push_back(l.back());
    for (auto& l : lists) zs.insert(zs.end(), l.begin(), l.end() - 1);
    out.zs = fri::oracle::PolynomialBatch<C>::from_values(zs, rate, false, 0, timing, nullptr);
    return out;
}

TEST(QuotientTest, QuotientTimesZhIsTheVanishingPolynomialOffTheCoset) {
    using C = PoseidonGoldilocksConfig;
    auto k = commit_toy<C>(testing::fast(CircuitConfig::recursion_circuit_1()));
    const auto& common = k.data.common;
    const auto qs = quotient::compute_quotient_polys<C>(common, k.data.prover_only, k.pi_hash, k.wires, k.zs, k.betas,
                                                        k.gammas, {}, k.alphas);
    ASSERT_EQ(qs.size(), common.config.num_challenges);
    // g is a primitive n-th root of unity, so evaluating at g * x gives the "next row" values the
    // Z check needs.
    const E g = E::root_of_unity(common.degree_bits());
    auto evals = [](const auto& batch, E x) {
        std::vector<E> v;
        for (const auto& p : batch.polynomials) v.push_back(proof::eval_base_poly_at(p, x));
        return v;
    };
    const std::size_t nc = common.config.num_challenges;
    // At points off the subgroup, Z_H(x) = x^n - 1 is non-zero, so q(x) * Z_H(x) = v(x) is a real
    // check. E(F(42), F(0)) exercises a point lying in the base field.
    for (const E x : {E(F(123456789), F(987654321)), E(F(42), F(0)), E(F(5), F(77))}) {
        const auto cs = evals(k.data.prover_only.constants_sigmas_batch, x);
        const auto ws = evals(k.wires, x);
        const auto zs = evals(k.zs, x);
        const auto zs_next = evals(k.zs, g * x);
        const std::span<const E> cs_span(cs);
        // The constants-and-sigmas batch holds the constants first, so `num_constants` values feed
        // the gate vars and the next `num_routed_wires` values are the sigmas.
        const vars::EvaluationVars vars{cs_span.first(common.num_constants), ws, &k.pi_hash};
        const auto v = vanishing_poly::eval_vanishing_poly(
            common, x, vars, std::span<const E>(zs).first(nc), std::span<const E>(zs_next).first(nc), {}, {},
            std::span<const E>(zs).subspan(nc, nc * common.num_partial_products),
            cs_span.subspan(common.num_constants, common.config.num_routed_wires), k.betas, k.gammas, k.alphas, {});
        const E z_h = x.exp_u64(common.degree()) - E::one();
        for (std::size_t i = 0; i < nc; ++i) EXPECT_EQ(proof::eval_base_poly_at(qs[i], x) * z_h, v[i]) << i;
    }
}

TEST(QuotientTest, MaskedChunksRecombineToTheQuotient) {
    // With degree_bits 11, n = 2048. A random quotient with 8n coefficients stands in for one of
    // degree below quotient_degree_factor * n.
    auto c = testing::with_zk(testing::fast(CircuitConfig::recursion_circuit_2(), 2), true);
    circuit_data::CommonCircuitData common;
    common.config = c;
    common.quotient_degree_factor = 8;
    common.fri_params.degree_bits = 11;
    common.fri_params.hiding = true;
    common.fri_params.reduction_arity_bits = {3, 3};
    const std::size_t n = common.degree();
    const auto q = PolynomialCoeffs<F>(F::rand_vec(8 * n));
    const auto chunks = prover::split_quotient(q, common);
    const std::size_t chunk_deg = proof::zk_chunk_degree(common);
    ASSERT_EQ(chunks.size(), common.num_quotient_chunks());
    // Chunk j is added back at offset j * chunk_deg. The masking values that overlap between
    // neighbouring chunks must cancel, leaving exactly q's coefficients and zeros past its length.
    std::vector<F> sum(chunks.size() * chunk_deg + n, F::zero());
    for (std::size_t j = 0; j < chunks.size(); ++j) {
        ASSERT_EQ(chunks[j].len(), n);
        for (std::size_t t = 0; t < n; ++t) sum[j * chunk_deg + t] += chunks[j].coeffs[t];
    }
    for (std::size_t t = 0; t < sum.size(); ++t) ASSERT_EQ(sum[t], t < q.len() ? q.coeffs[t] : F::zero()) << t;
    // Every chunk but the first carries masking values where the quotient has none.
    EXPECT_NE(chunks[1].coeffs[0], q.coeffs[chunk_deg]);

    // One coefficient past 8n means the quotient did not divide, and `split_quotient` must panic
    // with the divisibility message.
    auto too_long = q;
    too_long.coeffs.push_back(F(1));
    platform::testing::expect_panic([&] { (void)prover::split_quotient(too_long, common); },
                                    "Quotient has failed, the vanishing polynomial is not divisible by Z_H: "
                                    "Condition failed: `self.coeffs[len..].iter().all(F::is_zero)`");
}

TEST(PartialProductsTest, IdentityPermutationGivesZOne) {
    circuit_data::CommonCircuitData common;
    common.config = CircuitConfig::recursion_circuit_1();
    common.quotient_degree_factor = 8;
    common.num_partial_products = 4;
    common.fri_params.degree_bits = 4;
    const std::size_t n = 16;
    // With degree_bits 4, n = 16 rows, and the coset shifts are derived for all routed wires.
    const std::size_t r = common.config.num_routed_wires;
    common.k_is = field::get_unique_coset_shifts(n, r);
    const auto subgroup = F::power_of_two_subgroup(4);
    iop::witness::WitnessMatrix m;
    std::vector<std::vector<F>> sigma_rows(n, std::vector<F>(r));
    for (std::size_t j = 0; j < r; ++j) m.wire_values.push_back(F::rand_vec(n));
    // Setting sigma to k_j * g^i, each cell's own identity value, makes every numerator equal its
    // denominator. Every partial product and Z is therefore 1 on every row.
    for (std::size_t i = 0; i < n; ++i) {
        for (std::size_t j = 0; j < r; ++j) sigma_rows[i][j] = common.k_is[j] * subgroup[i];
    }
    const auto polys = prover::wires_permutation_partial_products_and_zs(m, F(17), F(91), sigma_rows, subgroup, common);
    // 4 partial products plus Z, with Z last.
    ASSERT_EQ(polys.size(), 5u);
    for (const auto& p : polys) {
        for (const auto v : p.values) EXPECT_EQ(v, F::one());
    }
    // A transposition of two cells moves Z away from 1 after the first row.
    std::swap(sigma_rows[0][0], sigma_rows[1][0]);
    const auto moved = prover::wires_permutation_partial_products_and_zs(m, F(17), F(91), sigma_rows, subgroup, common);
    // Z starts at 1 on row 0 regardless. Row 1 carries row 0's ratio, which the transposition made
    // different from 1.
    EXPECT_EQ(moved.back().values[0], F::one());
    EXPECT_NE(moved.back().values[1], F::one());
}

TEST(ProverTest, BrokenWitnessIsRefusedWithAnError) {
    using C = PoseidonGoldilocksConfig;
    auto t = testing::toy_circuit(testing::fast(CircuitConfig::recursion_circuit_1()), Shape::Arithmetic, 5);
    auto data = build::build<C>(std::move(t.builder));
    const auto& common = data.common;
    const auto& prover = data.prover_only;
    const iop::generator::GenerationData gen{prover.generators, &prover.generators_by_watch,
                                             prover.representative_map, common.config.num_wires, common.degree()};
    auto good = iop::generator::generate_partial_witness(std::move(t.inputs), gen, false);
    ASSERT_TRUE(good.has_value());
    // Copy every slot, changing the first public input's value.
    iop::witness::PartitionWitness broken(prover.representative_map, common.config.num_wires, common.degree());
    const std::size_t bad_slot = good->witness.slot(prover.public_input_targets[0]);
    for (std::size_t s = 0; s < good->witness.num_slots(); ++s) {
        if (const auto v = good->witness.slot_value(s)) broken.fill_if_absent(s, s == bad_slot ? *v + F::one() : *v);
    }
    util::timing::TimingTree timing;
    auto r = prover::prove_with_partition_witness<C>(prover, common, std::move(broken), timing);
    ASSERT_FALSE(r.has_value());
    // The prover checks its own quotient at zeta and refuses. The outer error wraps the failed
    // identity check as its cause.
    EXPECT_EQ(r.error().message(), "Proof does not verify");
    ASSERT_NE(r.error().cause(), nullptr);
    EXPECT_EQ(r.error().cause()->message(),
              "Condition failed: `vanishing_polys_zeta[i] == z_h_zeta * reduce_with_powers(chunk, "
              "zeta_pow_deg_for_reducing)`");
}

TEST(ProverTest, FailedWitnessGenerationStoresNoSchedule) {
    using C = PoseidonGoldilocksConfig;
    // Without any inputs the generators that need them never run. Proving must fail and must not
    // record a generator schedule.
    auto t = testing::toy_circuit(testing::fast(CircuitConfig::recursion_circuit_1()), Shape::Arithmetic, 5, 1);
    // No inputs at all: the generators that need them never run.
    auto data = build::build<C>(std::move(t.builder));
    util::timing::TimingTree timing;
    auto r = prover::prove_maybe_warmup<C>(data.prover_only, data.common, iop::witness::PartialWitness{}, timing);
    ASSERT_FALSE(r.has_value());
    EXPECT_NE(r.error().message().find("generators weren't run"), std::string::npos) << r.error().message();
    EXPECT_TRUE(data.prover_only.generator_schedule.empty());
}

TEST(VerifierTest, WrongPublicInputCountAndTamperedOpenings) {
    using C = PoseidonGoldilocksConfig;
    auto t = testing::toy_circuit(testing::fast(CircuitConfig::recursion_circuit_1()), Shape::Arithmetic, 9);
    auto data = build::build<C>(std::move(t.builder));
    util::timing::TimingTree timing;
    auto p = prover::prove_maybe_warmup<C>(data.prover_only, data.common, std::move(t.inputs), timing);
    ASSERT_TRUE(p.has_value());
    auto fewer = *p;
    fewer.public_inputs.pop_back();
    // A count mismatch is caught by a length check with its own message. A changed value passes
    // that check but fails verification.
    EXPECT_EQ(verifier::verify_proof<C>(fewer, data.verifier_only, data.common).error().message(),
              "Number of public inputs doesn't match circuit data.");
    auto other_pi = *p;
    other_pi.public_inputs[0] += F::one();
    EXPECT_FALSE(verifier::verify_proof<C>(other_pi, data.verifier_only, data.common).has_value());
    auto quotient = *p;
    // Adding one to an opened quotient value breaks the vanishing identity at zeta.
    quotient.proof.openings.quotient_polys[0] += E::one();
    EXPECT_FALSE(verifier::verify_proof<C>(quotient, data.verifier_only, data.common).has_value());
    auto short_wires = *p;
    short_wires.proof.openings.wires.pop_back();
    // Dropping one wire opening fails the shape check before any arithmetic.
    EXPECT_EQ(verifier::verify_proof<C>(short_wires, data.verifier_only, data.common).error().message(),
              "Opening set shape doesn't match circuit data.");
}

}  // namespace
}  // namespace trovek::plonk
