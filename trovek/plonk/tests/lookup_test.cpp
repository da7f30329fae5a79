// The lookup argument on circuits that register tables (the system's own
// circuits never do): proofs with one and two tables verify in both
// configurations, with and without zero knowledge; a table whose length is
// not a multiple of the table slots and lookups that leave spare slots are
// covered by the sizes chosen; a repeated input counts towards its later
// entry; the table polynomial and the repetitions' use of the deltas.
#include "trovek/plonk/lookup.hpp"

#include <gtest/gtest.h>

#include "trovek/iop/generator.hpp"
#include "trovek/plonk/get_challenges.hpp"
#include "trovek/plonk/tests/proving_fixture.hpp"
#include "trovek/plonk/verifier.hpp"

namespace trovek::plonk {
namespace {

using circuit_data::CircuitConfig;
using F = field::GoldilocksField;
using iop::target::Target;
using gates::lut::Lut;
using gates::lut::LutRef;

LutRef affine_table(std::size_t n, std::uint16_t mul, std::uint16_t add) {
    auto t = std::make_shared<Lut>();
    for (std::size_t i = 0; i < n; ++i) {
        t->emplace_back(static_cast<std::uint16_t>(i), static_cast<std::uint16_t>(mul * i + add));
    }
    return t;
}

template <class C>
void prove_with_tables(const CircuitConfig& config) {
    circuit_builder::CircuitBuilder b(config);
    iop::witness::PartialWitness inputs;
    // 13 and 25 entries: neither a multiple of the 12 table slots.
    const auto t0 = b.add_lookup_table(affine_table(13, 3, 1));
    auto dup = std::make_shared<Lut>(*affine_table(25, 5, 2));
    (*dup)[20] = {4, 22};  // input 4 twice: lookups of 4 count towards entry 20
    const auto t1 = b.add_lookup_table(dup);
    std::vector<Target> outs;
    for (std::uint64_t i = 0; i < 23; ++i) {  // 23 lookups: spare looking slots
        const Target in = b.add_virtual_target();
        EXPECT_TRUE(inputs.set_target(in, F(i % 13)).has_value());
        outs.push_back(b.add_lookup_from_index(in, t0));
    }
    const Target in4 = b.add_virtual_target();
    EXPECT_TRUE(inputs.set_target(in4, F(4)).has_value());
    const Target out4 = b.add_lookup_from_index(in4, t1);
    b.register_public_input(outs[5]);
    b.register_public_input(out4);
    auto data = build::build<C>(std::move(b));
    ASSERT_GT(data.common.num_lookup_polys, 0u);
    util::timing::TimingTree timing;
    const auto inputs_copy = inputs;
    auto p = prover::prove_maybe_warmup<C>(data.prover_only, data.common, std::move(inputs), timing);
    ASSERT_TRUE(p.has_value()) << p.error().full_chain();
    EXPECT_EQ(p->public_inputs, (std::vector<F>{F(16), F(22)}));
    const std::size_t nc = config.num_challenges;
    EXPECT_EQ(p->proof.openings.lookup_zs.size(), nc * data.common.num_lookup_polys);
    EXPECT_EQ(p->proof.openings.to_fri_openings().batches[1].values.size(), nc * (1 + data.common.num_lookup_polys));
    auto v = verifier::verify_proof<C>(*p, data.verifier_only, data.common);
    EXPECT_TRUE(v.has_value()) << v.error().message();
    auto tampered = *p;
    tampered.proof.openings.lookup_zs[1] += field::QuadraticExtension::one();
    EXPECT_FALSE(verifier::verify_proof<C>(tampered, data.verifier_only, data.common).has_value());
    // With lookups, 2 nc further challenges become the last deltas.
    const auto pi_hash = hash::poseidon::PoseidonHash::hash_no_pad(p->public_inputs);
    auto openings = p->proof.openings;
    const auto ch = get_challenges::get_challenges<C>(pi_hash, p->proof, openings, std::nullopt,
                                                     data.verifier_only.circuit_digest, data.common);
    ASSERT_EQ(ch.plonk_deltas.size(), 4 * nc);
    EXPECT_EQ(std::vector<F>(ch.plonk_deltas.begin(), ch.plonk_deltas.begin() + nc), ch.plonk_betas);
    EXPECT_EQ(std::vector<F>(ch.plonk_deltas.begin() + nc, ch.plonk_deltas.begin() + 2 * nc), ch.plonk_gammas);

    // A looked-up output that is not the table's: only the lookup argument
    // sees it, and proving returns the error.
    const auto& prover = data.prover_only;
    const iop::generator::GenerationData gen{prover.generators, &prover.generators_by_watch,
                                             prover.representative_map, config.num_wires, data.common.degree()};
    auto good = iop::generator::generate_partial_witness(inputs_copy, gen, false);
    ASSERT_TRUE(good.has_value());
    iop::witness::PartitionWitness broken(prover.representative_map, config.num_wires, data.common.degree());
    const std::size_t bad = good->witness.slot(out4);
    for (std::size_t s = 0; s < good->witness.num_slots(); ++s) {
        if (const auto v = good->witness.slot_value(s)) broken.fill_if_absent(s, s == bad ? *v + F::one() : *v);
    }
    auto r = prover::prove_with_partition_witness<C>(prover, data.common, std::move(broken), timing);
    ASSERT_FALSE(r.has_value());
    EXPECT_EQ(r.error().message(), "Proof does not verify");
}

TEST(LookupProofTest, PoseidonWithoutZeroKnowledge) {
    prove_with_tables<config::PoseidonGoldilocksConfig>(testing::fast(CircuitConfig::recursion_circuit_1()));
}

TEST(LookupProofTest, Blake3WithZeroKnowledge) {
    prove_with_tables<config::Blake3GoldilocksConfig>(testing::fast(CircuitConfig::recursion_circuit_2(3), 2));
}

TEST(LookupPolyTest, TablePolynomialRepeatsEntryZeroAndReverses) {
    circuit_data::CommonCircuitData common;
    common.config = CircuitConfig::recursion_circuit_1();  // 12 table slots
    common.quotient_degree_factor = 8;
    common.num_lookup_polys = 4;
    common.luts = {affine_table(13, 3, 1)};
    const std::vector<F> deltas = {F(0), F(10), F(0), F(0)};
    const auto p = lookup::get_lut_poly(common, 0, deltas, 24);
    ASSERT_EQ(p.len(), 24u);
    EXPECT_EQ(p.coeffs[23], F(0 + 10 * 1));        // entry 0 is the highest coefficient
    EXPECT_EQ(p.coeffs[23 - 12], F(12 + 10 * 37)); // entry 12
    for (std::size_t e = 13; e < 24; ++e) EXPECT_EQ(p.coeffs[23 - e], F(10)) << e;  // entry 0 repeated
    const auto d = lookup::dims(common);
    EXPECT_EQ(d.lu_slots, 18u);
    EXPECT_EQ(d.lut_slots, 12u);
    EXPECT_EQ(d.lu_degree, 7u);
    EXPECT_EQ(d.lut_degree, 4u);
}

}  // namespace
}  // namespace trovek::plonk
