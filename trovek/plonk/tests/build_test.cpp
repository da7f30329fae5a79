// The build pipeline and the circuit data: row counts, blinding and padding,
// quotient chunking and the FRI instance of the Parts' examples; built
// circuits checked the way a prover would see them (witness generation from
// the prover data, then every gate's filtered constraints at every row and
// every sigma cycle); reproducible caps and digests, also across processes.
#include "trovek/plonk/build.hpp"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <unistd.h>

#include <unordered_map>
#include <random>

#include "platform/testing/expect_panic.hpp"
#include "trovek/gates/constant.hpp"
#include "trovek/gates/poseidon.hpp"
#include "trovek/iop/generator.hpp"

namespace trovek::plonk::build {
namespace {

using circuit_data::CircuitConfig;
using circuit_data::CommonCircuitData;
using config::Blake3GoldilocksConfig;
using config::PoseidonGoldilocksConfig;
using field::GoldilocksField;
using field::QuadraticExtension;
using iop::target::Target;
using iop::witness::PartialWitness;
using platform::testing::expect_panic;
using F = GoldilocksField;
using E = QuadraticExtension;

// ---- Padding, blinding, quotient chunks ----

TEST(BuildShapeTest, PaddingAndBlindingCounts) {
    const auto c1 = CircuitConfig::recursion_circuit_1();
    EXPECT_EQ(padded_num_rows(c1, 5), 8u);
    EXPECT_EQ(padded_num_rows(c1, 0), 1u);
    EXPECT_EQ(padded_num_rows(c1, 1), 1u);
    EXPECT_EQ(padded_num_rows(c1, 1024), 1024u);
    const auto c2 = CircuitConfig::recursion_circuit_2();  // 14 query rounds
    EXPECT_EQ(num_blinding_rows(c2), 120u);
    // 360 blinding rows and a few more: 512 and 1024 fall short of the FRI
    // bound of their shapes, 2048 (arities [3, 3], final 32) meets it.
    EXPECT_EQ(padded_num_rows(c2, 370), 2048u);
    EXPECT_EQ(padded_num_rows(c2, 2049), 4096u);
    expect_panic([&] { (void)padded_num_rows(c1, (std::size_t{1} << 32) + 1); },
                 "A circuit of 4294967297 rows exceeds the 2^32 rows of the field's subgroups");
}

CommonCircuitData common_for(const CircuitConfig& config, std::size_t degree_bits, std::vector<std::uint64_t> arities) {
    CommonCircuitData c;
    c.config = config;
    c.fri_params.degree_bits = degree_bits;
    c.fri_params.hiding = config.zero_knowledge;
    c.fri_params.reduction_arity_bits = std::move(arities);
    c.quotient_degree_factor = config.max_quotient_degree_factor;
    c.num_constants = 4;
    c.num_partial_products =
        (config.num_routed_wires + config.max_quotient_degree_factor - 1) / config.max_quotient_degree_factor - 1;
    return c;
}

TEST(CircuitDataTest, QuotientChunksAndOracles) {
    const auto c1 = common_for(CircuitConfig::recursion_circuit_1(), 12, {3, 3});
    EXPECT_EQ(c1.num_quotient_polys(), 24u);
    EXPECT_EQ(c1.random_range().start, 24u);
    EXPECT_EQ(c1.random_range().size(), 0u);
    const auto o1 = c1.fri_oracles();
    EXPECT_EQ(o1[2].num_polys, 15u);
    EXPECT_EQ(o1[3].num_polys, 24u);
    EXPECT_EQ(o1[0].num_polys, 4u + 37u);
    EXPECT_FALSE(o1[0].blinding);

    auto zk = CircuitConfig::recursion_circuit_2();
    zk.num_routed_wires = 37;
    const auto c2 = common_for(zk, 13, {3, 3});  // t = 4 (128 + 14 * 14) + 4 = 1300
    EXPECT_EQ(c2.num_quotient_polys(), 30u);
    EXPECT_EQ(c2.random_range(), (circuit_data::PolyRange{30, 31}));
    EXPECT_EQ(c2.fri_oracles()[3].num_polys, 31u);
    const auto all = c2.fri_all_polys();
    EXPECT_EQ(all.back().oracle_index, 3u);
    EXPECT_EQ(all.back().polynomial_index, 30u);
    EXPECT_EQ(all.size(), 41u + 135u + 15u + 30u + 1u);

    const auto small = common_for(zk, 9, {3});  // t = 4 (64 + 14 * 7) + 4 = 652 >= 512
    expect_panic([&] { (void)small.num_quotient_polys(); }, "assertion failed: chunk_deg > 0");

    const E zeta(F(5), F(9));
    const auto inst = c1.get_fri_instance(zeta);
    ASSERT_EQ(inst.batches.size(), 2u);
    EXPECT_EQ(inst.batches[0].point, zeta);
    EXPECT_EQ(inst.batches[1].polynomials.size(), 3u);
    EXPECT_EQ(inst.batches[1].point, zeta * E(F::root_of_unity(12)));
}

TEST(CircuitDataTest, EqualityByIdAndCanonicalValue) {
    auto a = common_for(CircuitConfig::recursion_circuit_1(), 12, {3, 3});
    a.gates = {gates::poseidon::poseidon_gate(), gates::gate::GateRef::make<gates::constant::ConstantGate>(2)};
    a.k_is = {F(1), F(7)};
    auto b = a;
    b.k_is[1] = F(7 + F::ORDER);
    EXPECT_TRUE(a == b);
    std::swap(b.gates[0], b.gates[1]);
    EXPECT_FALSE(a == b);
}

// ---- Built circuits ----

struct TestCircuit {
    circuit_builder::CircuitBuilder builder;
    PartialWitness inputs;
};

// Arithmetic on inputs, three constants, a random access, a sponge of nine
// targets and public inputs, all of it with known input values.
TestCircuit make_circuit(const CircuitConfig& config, std::uint64_t seed) {
    TestCircuit t{circuit_builder::CircuitBuilder(config), {}};
    auto& b = t.builder;
    std::mt19937_64 rng(seed);
    const auto xs = b.add_virtual_targets(9);
    for (const auto& x : xs) EXPECT_TRUE(t.inputs.set_target(x, F(rng() % F::ORDER)).has_value());
    Target acc = b.mul(xs[0], xs[1]);
    acc = b.add_const(acc, F(12345));
    acc = b.mul_const(F(777), acc);
    acc = b.arithmetic(F(3), F(5), acc, xs[2], xs[3]);
    const Target idx = b.add_virtual_target();
    EXPECT_TRUE(t.inputs.set_target(idx, F(3)).has_value());
    const Target picked = b.random_access(idx, {xs[4], xs[5], xs[6], xs[7], xs[8]});
    const auto h = b.hash_n_to_m_no_pad(xs, 4);
    b.register_public_input(acc);
    b.register_public_input(picked);
    b.register_public_input(h[0]);
    return t;
}

// Generates the witness from the prover data, then checks what the prover's
// vanishing polynomial checks on the subgroup: every gate's filtered
// constraints vanish at every row, and every routed wire equals the wire its
// sigma value points to.
template <class C>
void expect_satisfied(const circuit_data::CircuitData<C>& data, PartialWitness inputs) {
    const auto& common = data.common;
    const auto& prover = data.prover_only;
    const std::size_t n = common.degree();
    const std::size_t nw = common.config.num_wires;
    const iop::generator::GenerationData gen{prover.generators, &prover.generators_by_watch,
                                             prover.representative_map, nw, n};
    auto result = iop::generator::generate_partial_witness(std::move(inputs), gen, false);
    ASSERT_TRUE(result.has_value()) << result.error().message();
    const auto pis = result->witness.get_targets(prover.public_input_targets);
    const auto pi_hash = hash::poseidon::PoseidonHash::hash_no_pad(pis);
    const auto matrix = std::move(result->witness).full_witness();

    std::vector<std::vector<F>> constants;
    for (std::size_t j = 0; j < common.num_constants; ++j) {
        constants.push_back(prover.constants_sigmas_batch.polynomials[j].fft().values);
    }
    const std::size_t num_selectors = common.selectors_info.num_selectors();
    for (std::size_t r = 0; r < n; ++r) {
        std::vector<E> cs, ws;
        for (const auto& col : constants) cs.emplace_back(col[r]);
        for (std::size_t c = 0; c < nw; ++c) ws.emplace_back(matrix.wire_values[c][r]);
        const plonk::vars::EvaluationVars vars{cs, ws, &pi_hash};
        for (std::size_t i = 0; i < common.gates.size(); ++i) {
            const std::size_t sel = common.selectors_info.selector_indices[i];
            const auto values = common.gates[i]->eval_filtered(vars, i, sel, common.selectors_info.groups[sel],
                                                               num_selectors, common.num_lookup_selectors);
            for (std::size_t k = 0; k < values.size(); ++k) {
                ASSERT_TRUE(values[k].is_zero()) << "row " << r << " gate " << common.gates[i].id() << " constraint " << k;
            }
        }
    }
    // Sigma values name positions k_j g^i; each routed wire equals its image.
    std::unordered_map<std::uint64_t, std::pair<std::size_t, std::size_t>> position;
    for (std::size_t j = 0; j < common.config.num_routed_wires; ++j) {
        for (std::size_t i = 0; i < n; ++i) position[(common.k_is[j] * prover.subgroup_points[i]).canonical()] = {j, i};
    }
    ASSERT_EQ(position.size(), common.config.num_routed_wires * n);
    for (std::size_t r = 0; r < n; ++r) {
        for (std::size_t c = 0; c < common.config.num_routed_wires; ++c) {
            const auto it = position.find(prover.sigma_rows[r][c].canonical());
            ASSERT_NE(it, position.end());
            const auto [j, i] = it->second;
            ASSERT_EQ(matrix.wire_values[c][r], matrix.wire_values[j][i]) << "row " << r << " column " << c;
        }
    }
}

TEST(BuildTest, PoseidonCircuitIsSatisfiedAndShapedAsBuilt) {
    auto t = make_circuit(CircuitConfig::recursion_circuit_1(), 1);
    const std::size_t rows_before = t.builder.num_gates();
    auto data = build<PoseidonGoldilocksConfig>(std::move(t.builder));
    const auto& common = data.common;
    EXPECT_EQ(common.num_public_inputs, 3u);
    EXPECT_GT(common.degree(), rows_before);
    EXPECT_EQ(common.degree(), std::size_t{1} << common.degree_bits());
    // Gates sorted by (degree, id).
    for (std::size_t i = 1; i < common.gates.size(); ++i) {
        const auto& a = common.gates[i - 1];
        const auto& b = common.gates[i];
        EXPECT_TRUE(a->degree() < b->degree() || (a->degree() == b->degree() && a.id() < b.id()));
    }
    EXPECT_EQ(common.num_partial_products, 4u);
    EXPECT_EQ(data.verifier_only.constants_sigmas_cap.hashes.size(), 32u);
    EXPECT_TRUE(data.prover_only.generator_schedule.empty());
    // The digest covers the cap (32 x 4), the empty-input hash (4) and degree_bits: 133 elements.
    std::vector<F> digest_input = data.verifier_only.constants_sigmas_cap.flatten();
    const auto d = hash::poseidon::PoseidonHash::hash_pad({}).to_vec();
    digest_input.insert(digest_input.end(), d.begin(), d.end());
    digest_input.push_back(F(common.degree_bits()));
    EXPECT_EQ(digest_input.size(), 133u);
    EXPECT_EQ(data.verifier_only.circuit_digest, hash::poseidon::PoseidonHash::hash_no_pad(digest_input));
    EXPECT_EQ(data.prover_only.circuit_digest, data.verifier_only.circuit_digest);
    expect_satisfied(data, std::move(t.inputs));
}

TEST(BuildTest, WithoutSigmaCommitmentTheDigestCoversOnlyTheShape) {
    auto t = make_circuit(CircuitConfig::recursion_circuit_1(), 3);
    auto data = build_with_options<PoseidonGoldilocksConfig>(std::move(t.builder), false);
    EXPECT_TRUE(data.verifier_only.constants_sigmas_cap.hashes.empty());
    auto input = hash::poseidon::PoseidonHash::hash_pad({}).to_vec();
    input.push_back(F(data.common.degree_bits()));
    EXPECT_EQ(data.verifier_only.circuit_digest, hash::poseidon::PoseidonHash::hash_no_pad(input));
}

TEST(BuildTest, ConstantsTakeSlotsInValueOrder) {
    circuit_builder::CircuitBuilder b(CircuitConfig::recursion_circuit_1());
    const Target x = b.add_virtual_target();
    // Three distinct constants beyond those the public-input hash needs (0).
    b.register_public_input(b.add(b.add_const(x, F(30)), b.constant(F(20))));
    b.connect(b.constant(F(10)), b.constant(F(10)));
    PartialWitness pw;
    ASSERT_TRUE(pw.set_target(x, F(1)).has_value());
    auto data = build<PoseidonGoldilocksConfig>(std::move(b));
    expect_satisfied(data, std::move(pw));
}

std::string digest_text(const circuit_data::CircuitData<Blake3GoldilocksConfig>& data) {
    std::string s;
    for (const auto& h : data.verifier_only.constants_sigmas_cap.hashes) {
        for (auto byte : h.bytes) s += fmt::format("{:02x}", byte);
    }
    s += "/";
    for (auto byte : data.verifier_only.circuit_digest.bytes) s += fmt::format("{:02x}", byte);
    return s;
}

// Run by the test below in a second process (skipped otherwise).
// The final circuit's shape without its blinding rows (those only change
// the row count), so that the three builds stay fast.
CircuitConfig blake3_config() {
    auto c = CircuitConfig::recursion_circuit_2();
    c.zero_knowledge = false;
    return c;
}

TEST(BuildDeterminismTest, WriteDigestForAnotherProcess) {
    const char* out = std::getenv("TROVEK_BUILD_DIGEST_OUT");
    if (out == nullptr) GTEST_SKIP() << "only run as the second process of BuildsAreReproducible";
    auto t = make_circuit(blake3_config(), 9);
    std::ofstream(out) << digest_text(build<Blake3GoldilocksConfig>(std::move(t.builder)));
}

TEST(BuildDeterminismTest, BuildsAreReproducibleWithinAndAcrossProcesses) {
    auto t1 = make_circuit(blake3_config(), 9);
    auto t2 = make_circuit(blake3_config(), 9);
    const auto a = build<Blake3GoldilocksConfig>(std::move(t1.builder));
    const auto b = build<Blake3GoldilocksConfig>(std::move(t2.builder));
    EXPECT_TRUE(a.common == b.common);
    EXPECT_EQ(a.verifier_only, b.verifier_only);

    char exe[4096];
    const ssize_t len = readlink("/proc/self/exe", exe, sizeof(exe) - 1);
    ASSERT_GT(len, 0);
    exe[len] = 0;
    const std::string path = ::testing::TempDir() + "build_digest.txt";
    std::remove(path.c_str());
    const std::string cmd = fmt::format(
        "TROVEK_BUILD_DIGEST_OUT='{}' '{}' --gtest_filter=BuildDeterminismTest.WriteDigestForAnotherProcess "
        ">/dev/null 2>&1",
        path, exe);
    ASSERT_EQ(std::system(cmd.c_str()), 0);
    std::string other;
    std::ifstream(path) >> other;
    EXPECT_EQ(other, digest_text(a));
}

#ifdef TROVEK_BUILD_SLOW_TESTS
// A zero-knowledge circuit with the final stage's rate: 360 blinding rows,
// padded to 2048 rows, committed at rate 7 (heavy: run with the slow tests).
TEST(BuildTest, ZeroKnowledgeBlake3CircuitIsSatisfied) {
    auto t = make_circuit(CircuitConfig::recursion_circuit_2(), 2);
    auto data = build<Blake3GoldilocksConfig>(std::move(t.builder));
    EXPECT_EQ(data.common.degree(), 2048u);  // 360 blinding rows, then the FRI bound
    EXPECT_TRUE(data.common.fri_params.hiding);
    EXPECT_EQ(data.verifier_only.constants_sigmas_cap.hashes.size(), 32u);
    expect_satisfied(data, std::move(t.inputs));
}
#endif

}  // namespace
}  // namespace trovek::plonk::build
