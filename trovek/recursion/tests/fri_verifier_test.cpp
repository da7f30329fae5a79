// The in-circuit FRI verifier against the native prover: a native FRI
// proof, written into the targets of a circuit that replays the transcript
// and verifies it, satisfies every constraint of the circuit; the
// challenges read out of the witness equal the native ones; tampered
// proofs leave the circuit unsatisfiable. Also the wire bounds of the two
// recursion configurations and the refusals of unusable parameters.
#include <gtest/gtest.h>

#include <functional>

#include "platform/panic.hpp"
#include "trovek/fri/tests/fri_fixture.hpp"
#include "trovek/fri/witness_util.hpp"
#include "trovek/plonk/circuit_check.hpp"
#include "trovek/recursion/fri_targets.hpp"
#include "trovek/recursion/fri_verifier.hpp"
#include "trovek/recursion/tests/recursion_fixture.hpp"

namespace {

using namespace trovek;
using namespace trovek::recursion;
using fri::reduction_strategies::ConstantArityBits;
using fri::reduction_strategies::Fixed;
using field::GoldilocksField;
using field::QuadraticExtension;
using hash::poseidon::PoseidonHash;
using iop::witness::PartialWitness;
using recursion::testing::value_of;
using plonk::config::PoseidonGoldilocksConfig;

using Statement = fri::testing::Statement<PoseidonGoldilocksConfig>;
using Proof = fri::proof::FriProof<PoseidonHash>;

// Each call starts from a fresh copy of the fixture's transcript, so native_challenges below can
// replay the same challenger state. Every oracle of the statement is opened in one FRI proof, and
// the timing tree is discarded.
Proof prove(const Statement& s) {
    auto challenger = s.transcript();
    util::timing::TimingTree timing;
    const auto oracles = s.oracle_ptrs();
    return fri::oracle::PolynomialBatch<PoseidonGoldilocksConfig>::prove_openings(
        s.instance, oracles, challenger, s.params, std::nullopt, std::nullopt, timing, {true});
}

// The challenger must start from the same state that prove used. Starting from s.transcript()
// again and absorbing the proof's commit caps, final polynomial and proof-of-work witness gives
// the challenges that the circuit has to reproduce.
fri::proof::FriChallenges native_challenges(const Statement& s, const Proof& p) {
    auto challenger = s.transcript();
    return fri::proof::fri_challenges(challenger, p.commit_phase_merkle_caps, p.final_poly, p.pow_witness,
                                      s.params.degree_bits, s.params.config);
}

// A circuit that takes the statement's caps, points, claimed values and
// proof as inputs, replays the transcript of the fixture and verifies.
struct VerifierCircuit {
    // check_circuit consumes this builder, so each VerifierCircuit can be checked only once. The
    // tests build a new one for every run.
    CircuitBuilder builder;
    // There is one cap target per statement batch, in batch order. inputs() sets cap j from batch
    // j's Merkle tree.
    std::vector<hash::merkle_tree::MerkleCapTarget> oracle_caps;
    // There is one opening point per instance batch. It is an input of the circuit, not a
    // constant, so the same circuit shape would serve other points.
    std::vector<ExtensionTarget> points;
    fri::structure::FriOpeningsTarget openings;
    FriProofTarget proof;
    // These are kept after construction so that a test can read the in-circuit challenges out of
    // the checked witness and compare them with the native ones.
    FriChallengesTarget challenges;

    // variable: the variable-degree verifier, accepting degrees from
    // degree_bits - 1 up, given a proof of the full degree.
    VerifierCircuit(const Statement& s, plonk::circuit_data::CircuitConfig config, bool variable = false)
        : builder(config) {
        // A blinded batch's Merkle leaves hold four elements more than it has polynomials. The
        // query-proof targets must be sized with them, or the setter reports a length mismatch.
        // For example, 3 polynomials with blinding give leaves of 7.
        std::vector<std::size_t> leaf_counts;
        for (const auto& b : s.batches) leaf_counts.push_back(b.polynomials.size() + (b.blinding ? 4 : 0));
        proof = add_virtual_fri_proof(builder, leaf_counts, s.params);
        for (std::size_t i = 0; i < s.batches.size(); ++i) {
            oracle_caps.push_back(add_virtual_cap(builder, s.params.config.cap_height));
        }
        // The oracles' descriptions are copied unchanged. Each batch gets a new point target and
        // keeps its polynomial list, and its claimed values get one extension target per
        // polynomial.
        fri::structure::FriInstanceInfoTarget instance;
        instance.oracles = s.instance.oracles;
        for (const auto& b : s.instance.batches) {
            points.push_back(builder.add_virtual_extension_target());
            instance.batches.push_back({points.back(), b.polynomials});
            openings.batches.push_back({builder.add_virtual_extension_targets(b.polynomials.size())});
        }
        // The observation order (parameters, caps, claimed values, then the proof's commit-phase
        // data inside fri_challenges) must match the native transcript of the fixture. If it did
        // not, the in-circuit challenges would differ and the first test would fail.
        RecursiveChallenger challenger(builder);
        observe_fri_params_target(s.params, builder, challenger);
        for (const auto& cap : oracle_caps) challenger.observe_cap(cap);
        for (const auto& ob : openings.batches) challenger.observe_extension_elements(ob.values);
        challenges = fri_challenges(challenger, builder, proof.commit_phase_merkle_caps, proof.final_poly,
                                    proof.pow_witness, s.params.config);
        // The fixed-degree check is for proofs of exactly s.params.degree_bits.
        if (!variable) {
            verify_fri_proof(builder, instance, openings, challenges, oracle_caps, proof, s.params);
            return;
        }
        // The degree is supplied as the constant d with all d mask bits true, and d - 1 is passed
        // as the lowest degree_bits the verifier accepts.
        const std::size_t d = s.params.degree_bits;
        std::vector<iop::target::BoolTarget> mask(d, builder.true_target());
        verify_fri_proof_with_multiple_degree_bits(builder, instance, openings, challenges, oracle_caps, proof,
                                                   s.params, builder.constant(GoldilocksField(d)), mask, d - 1);
    }

    // The witness fills only the circuit's inputs; everything else is derived when the circuit is
    // checked. A setter that fails counts as a test failure rather than aborting, so the test can
    // still report why the constraints did not hold.
    PartialWitness inputs(const Statement& s, const Proof& p) const {
        PartialWitness w;
        for (std::size_t j = 0; j < oracle_caps.size(); ++j) {
            EXPECT_TRUE(w.set_cap_target(oracle_caps[j], s.batches[j].merkle_tree.cap).has_value());
        }
        for (std::size_t b = 0; b < points.size(); ++b) {
            EXPECT_TRUE(w.set_extension_target(points[b], s.instance.batches[b].point).has_value());
        }
        EXPECT_TRUE(fri::witness_util::set_fri_openings(w, openings, s.openings).has_value());
        EXPECT_TRUE(fri::witness_util::set_fri_proof_target(w, proof, p).has_value());
        return w;
    }
};

// Each case gives the FRI configuration of one run: hiding, reduction strategy, degree_bits,
// rate_bits, cap_height, proof-of-work bits and number of query rounds.
struct Case {
    const char* name;
    bool hiding;
    fri::FriReductionStrategy strategy;
    std::size_t degree_bits, rate_bits, cap_height;
    std::uint32_t pow_bits;
    std::uint64_t queries;
};

// The cases cover the edges: a reduction with no folding at all (Fixed with an empty arity list),
// zero query rounds, zero proof-of-work bits, cap height 0 and a blinded batch. For example,
// "arity 16, hiding" uses degree_bits 5, rate_bits 1, cap_height 2, one proof-of-work bit and 2
// queries.
const std::vector<Case>& cases() {
    static const std::vector<Case> c = {
        {"arity 8, one fold", false, ConstantArityBits{3, 2}, 5, 2, 1, 2, 2},
        {"arity 16, hiding", true, ConstantArityBits{4, 1}, 5, 1, 2, 1, 2},
        {"mixed arities", false, Fixed{{1, 2}}, 4, 3, 0, 0, 2},
        {"no folding", false, Fixed{{}}, 3, 2, 0, 0, 1},
        {"no query rounds", false, ConstantArityBits{2, 1}, 4, 2, 1, 0, 0},
    };
    return c;
}

// This is the standard recursion configuration with security_bits lowered to 1. Every verifying
// circuit in this file is built with it.
plonk::circuit_data::CircuitConfig wide_config() {
    auto c = plonk::circuit_data::CircuitConfig::standard_recursion_config();
    c.security_bits = 1;
    return c;
}

TEST(FriVerifierCircuit, NativeProofsSatisfyTheCircuitAndChallengesAgree) {
    // The seed is incremented per case, so each case proves a different random statement.
    std::uint64_t seed = 11;
    for (const auto& c : cases()) {
        SCOPED_TRACE(c.name);
        const fri::FriConfig config{c.rate_bits, c.cap_height, c.pow_bits, c.strategy, c.queries};
        const auto s = fri::testing::make_statement<PoseidonGoldilocksConfig>(config, c.degree_bits, c.hiding, seed++);
        const auto p = prove(s);
        const auto native = native_challenges(s, p);
        VerifierCircuit circuit(s, wide_config());
        // The challenge targets are copied before the builder is moved out of the circuit by
        // check_circuit.
        const auto challenges = circuit.challenges;
        const auto inputs = circuit.inputs(s, p);
        // On success, check_circuit returns the full witness, from which value_of reads any
        // target's value.
        auto checked = plonk::circuit_check::check_circuit(std::move(circuit.builder), inputs);
        ASSERT_TRUE(checked.has_value()) << checked.error().message();
        EXPECT_EQ(value_of(*checked, challenges.fri_alpha), native.fri_alpha);
        ASSERT_EQ(challenges.fri_betas.size(), native.fri_betas.size());
        for (std::size_t i = 0; i < native.fri_betas.size(); ++i) {
            EXPECT_EQ(value_of(*checked, challenges.fri_betas[i]), native.fri_betas[i]);
        }
        EXPECT_EQ(value_of(*checked, challenges.fri_pow_response), native.fri_pow_response);
        ASSERT_EQ(challenges.fri_query_indices.size(), native.fri_query_indices.size());
        // For example, if lde_bits() is 7 the mask is 127, so an in-circuit index of 300 compares
        // as 300 & 127 = 44 with the native index.
        const std::uint64_t mask = (std::uint64_t{1} << s.params.lde_bits()) - 1;
        for (std::size_t i = 0; i < native.fri_query_indices.size(); ++i) {
            // The circuit keeps the whole challenge; the verifier uses its low lde_bits bits.
            EXPECT_EQ(value_of(*checked, challenges.fri_query_indices[i]).canonical() & mask,
                      native.fri_query_indices[i]);
        }
    }
}

// Each tamper changes one element by adding one, on copies of a proof that is otherwise honest.
// The circuit must then have no satisfying witness: the change reaches either a Merkle path, a
// folding consistency check, the final polynomial, the proof-of-work check or the combined
// opening.
TEST(FriVerifierCircuit, TamperedProofsLeaveTheCircuitUnsatisfiable) {
    const fri::FriConfig config{2, 1, 2, ConstantArityBits{3, 2}, 2};
    const auto s = fri::testing::make_statement<PoseidonGoldilocksConfig>(config, 5, false, 5);
    const auto good = prove(s);
    const GoldilocksField one = GoldilocksField::one();
    const std::vector<std::pair<const char*, std::function<void(Proof&, Statement&)>>> tampers = {
        {"initial leaf value", [&](Proof& p, Statement&) {
             // The indices used here need at least two query rounds and two initial batches; the
             // configuration above asks for 2 queries.
             auto& v = p.query_round_proofs[1].initial_trees_proof.evals_proofs[0].first[0];
             v = v + one;
         }},
        {"initial Merkle sibling", [&](Proof& p, Statement&) {
             auto& e = p.query_round_proofs[0].initial_trees_proof.evals_proofs[1].second.siblings[2].elements[3];
             e = e + one;
         }},
        {"step evaluation", [&](Proof& p, Statement&) {
             auto& e = p.query_round_proofs[0].steps[0].evals[5];
             e = e + QuadraticExtension::one();
         }},
        {"commit-phase cap", [&](Proof& p, Statement&) {
             auto& e = p.commit_phase_merkle_caps[0].hashes[1].elements[0];
             e = e + one;
         }},
        {"final polynomial", [&](Proof& p, Statement&) {
             p.final_poly.coeffs[0] = p.final_poly.coeffs[0] + QuadraticExtension::one();
         }},
        {"proof-of-work nonce", [&](Proof& p, Statement&) { p.pow_witness = p.pow_witness + one; }},
        {"claimed opening", [&](Proof&, Statement& st) {
             st.openings.batches[1].values[0] = st.openings.batches[1].values[0] + QuadraticExtension::one();
         }},
    };
    for (const auto& [name, tamper] : tampers) {
        SCOPED_TRACE(name);
        Proof p = good;
        Statement st = s;
        tamper(p, st);
        // The circuit is rebuilt from the tampered statement for every tamper, because
        // check_circuit consumes the builder.
        VerifierCircuit circuit(st, wide_config());
        const auto inputs = circuit.inputs(st, p);
        const auto checked = plonk::circuit_check::check_circuit(std::move(circuit.builder), inputs);
        EXPECT_FALSE(checked.has_value());
    }
}

// The same tamper that the fixed-degree verifier rejects must also be rejected when the degree is
// only known at run time, while the honest full-degree proof must still pass.
TEST(FriVerifierCircuit, VariableDegreeVerifierAcceptsAFullDegreeProofOnly) {
    const fri::FriConfig config{2, 1, 2, ConstantArityBits{2, 2}, 2};
    const auto s = fri::testing::make_statement<PoseidonGoldilocksConfig>(config, 5, false, 9);
    const auto good = prove(s);
    for (const bool tampered : {false, true}) {
        SCOPED_TRACE(tampered);
        Proof p = good;
        if (tampered) {
            // This indexes steps[1] of query round 1, so the configuration has to produce at least
            // two folding steps and two query rounds.
            auto& e = p.query_round_proofs[1].steps[1].evals[2];
            e = e + QuadraticExtension::one();
        }
        VerifierCircuit circuit(s, wide_config(), true);
        const auto inputs = circuit.inputs(s, p);
        const auto checked = plonk::circuit_check::check_circuit(std::move(circuit.builder), inputs);
        // The error message is streamed only when a satisfied check was expected and did not
        // happen.
        EXPECT_EQ(checked.has_value(), !tampered) << (checked ? "" : checked.error().message());
    }
}

// The setter compares each list in the proof with its target. A proof list longer than its target,
// or a leaf or step list of a different length, is an error value with a path to the field. A list
// shorter than a sibling, cap or step target is accepted, with the target's excess filled with
// zeros.
TEST(FriVerifierCircuit, ProofsOfAnotherShapeAreErrorValuesOrZeroFilled) {
    const fri::FriConfig config{2, 1, 0, ConstantArityBits{3, 2}, 2};
    const auto s = fri::testing::make_statement<PoseidonGoldilocksConfig>(config, 5, false, 6);
    const auto p = prove(s);
    // This one circuit serves every reshape, since set_fri_proof_target only writes into a witness
    // and never consumes the builder.
    VerifierCircuit circuit(s, wide_config());
    struct Reshape {
        const char* name;
        std::function<void(Proof&)> reshape;
        std::string error;  // empty: accepted, the target's excess filled with zeros
    };
    const std::vector<Reshape> reshapes = {
        {"a query round less", [](Proof& q) { q.query_round_proofs.pop_back(); },
         "fri_proof->query_round_proofs's target length 2 differs from the proof length 1"},
        {"a longer leaf",
         [](Proof& q) {
             q.query_round_proofs[1].initial_trees_proof.evals_proofs[0].first.push_back(GoldilocksField::one());
         },
         "fri_proof->query_round_proofs->initial_trees_proof->evals_proofs->leaf's target length 3 differs from the "
         "proof length 4"},
        {"a step evaluation less", [](Proof& q) { q.query_round_proofs[0].steps[0].evals.pop_back(); },
         "fri_proof->query_round_proofs->steps->evals's target length 8 differs from the proof length 7"},
        {"a final coefficient more", [](Proof& q) { q.final_poly.coeffs.push_back(QuadraticExtension::one()); },
         "fri_proof->final_poly's target length is less than the proof length"},
        {"a cap more", [](Proof& q) { q.commit_phase_merkle_caps.push_back(q.commit_phase_merkle_caps[0]); },
         "fri_proof->commit_phase_merkle_caps's target length is less than the proof length"},
        {"an initial sibling more",
         [](Proof& q) {
             auto& sib = q.query_round_proofs[0].initial_trees_proof.evals_proofs[0].second.siblings;
             sib.push_back(sib[0]);
         },
         "fri_proof->query_round_proofs->initial_trees_proof->evals_proofs->siblings' target length is less than "
         "the proof length"},
        {"a step sibling more",
         [](Proof& q) {
             auto& sib = q.query_round_proofs[0].steps[0].merkle_proof.siblings;
             sib.push_back(sib[0]);
         },
         "fri_proof->query_round_proofs->steps->merkle_proof->siblings' target length is less than the proof "
         "length"},
        {"a step sibling less", [](Proof& q) { q.query_round_proofs[0].steps[0].merkle_proof.siblings.pop_back(); },
         ""},
        {"a cap less", [](Proof& q) { q.commit_phase_merkle_caps.clear(); }, ""},
        {"a step less", [](Proof& q) { q.query_round_proofs[1].steps.clear(); }, ""},
    };
    for (const auto& r : reshapes) {
        SCOPED_TRACE(r.name);
        // Every reshape starts from the honest proof and writes into its own empty witness, so one
        // reshape cannot affect the next.
        Proof q = p;
        r.reshape(q);
        PartialWitness w;
        const auto status = fri::witness_util::set_fri_proof_target(w, circuit.proof, q);
        if (r.error.empty()) {
            EXPECT_TRUE(status.has_value()) << status.error().message();
        } else {
            ASSERT_FALSE(status.has_value());
            EXPECT_EQ(status.error().message(), r.error);
        }
    }
    // A zero-filled proof is accepted by the setter, not by the circuit.
    Proof q = p;
    q.query_round_proofs[1].steps.clear();
    VerifierCircuit fresh(s, wide_config());
    PartialWitness w;
    for (std::size_t j = 0; j < fresh.oracle_caps.size(); ++j) {
        ASSERT_TRUE(w.set_cap_target(fresh.oracle_caps[j], s.batches[j].merkle_tree.cap).has_value());
    }
    for (std::size_t b = 0; b < fresh.points.size(); ++b) {
        ASSERT_TRUE(w.set_extension_target(fresh.points[b], s.instance.batches[b].point).has_value());
    }
    ASSERT_TRUE(fri::witness_util::set_fri_openings(w, fresh.openings, s.openings).has_value());
    ASSERT_TRUE(fri::witness_util::set_fri_proof_target(w, fresh.proof, q).has_value());
    EXPECT_FALSE(plonk::circuit_check::check_circuit(std::move(fresh.builder), std::move(w)).has_value());

    // Claimed openings with one batch fewer than the circuit's opening targets are refused as a
    // whole with a single message, not field by field.
    PartialWitness w2;
    auto openings = s.openings;
    openings.batches.pop_back();
    EXPECT_EQ(fri::witness_util::set_fri_openings(w2, circuit.openings, openings).error().message(),
              "FRI openings do not fit their targets");
}

// This returns the text of a platform::Panic thrown by f, or an empty string when f returns
// normally. Other exception types propagate to the test.
std::string panic_message(const std::function<void()>& f) {
    try {
        f();
    } catch (const platform::Panic& e) {
        return e.what();
    }
    return "";
}

// Each recursion configuration has exactly the routed wires its folding arity needs: 37 for arity
// 2^4 and 34 for 2^3. Removing one routed wire turns the check into a panic that states the bound.
TEST(FriVerifierCircuit, RecursionConfigurationsPassExactlyAtTheRoutedWireBound) {
    using plonk::circuit_data::CircuitConfig;
    struct Bound {
        CircuitConfig config;
        std::size_t arity_bits;
        std::size_t routed;
    };
    const std::vector<Bound> bounds = {{CircuitConfig::recursion_circuit_1(), 4, 37},
                                       {CircuitConfig::recursion_circuit_2(), 3, 34}};
    for (const auto& b : bounds) {
        EXPECT_EQ(b.config.num_routed_wires, b.routed);
        EXPECT_EQ(panic_message([&] { check_recursion_config(b.config, b.arity_bits); }), "");
        auto fewer = b.config;
        --fewer.num_routed_wires;
        EXPECT_EQ(panic_message([&] { check_recursion_config(fewer, b.arity_bits); }),
                  fmt::format("To efficiently perform FRI checks with an arity of 2^{}, at least {} routed wires are "
                              "needed. Consider reducing arity.",
                              b.arity_bits, b.routed));
    }
    // The total wire count has its own bound. For arity 2^4 it is 47, so 46 wires panics even
    // though the routed wires are sufficient.
    auto narrow = CircuitConfig::recursion_circuit_1();
    narrow.num_wires = 46;
    EXPECT_EQ(panic_message([&] { check_recursion_config(narrow, 4); }),
              "To efficiently perform FRI checks with an arity of 2^4, at least 47 wires are needed. Consider "
              "reducing arity.");
}

// The refusal happens while verify_fri_proof builds the circuit, so only targets are allocated
// here and no witness is ever set. rate_bits 15 builds, and 16 panics.
TEST(FriVerifierCircuit, RatesThatAllowNonCanonicalIndicesAreRefused) {
    for (const std::size_t rate_bits : {15, 16}) {
        SCOPED_TRACE(rate_bits);
        // With no folding, one query round and degree_bits 1, verify_fri_proof gets the smallest
        // proof on which the rate_bits check is reached.
        fri::FriParams params = fri::FriConfig{rate_bits, 0, 0, Fixed{{}}, 1}.fri_params(1, false);
        CircuitBuilder builder(wide_config());
        const std::vector<std::size_t> leaf_counts = {1};
        const auto proof = add_virtual_fri_proof(builder, leaf_counts, params);
        const hash::merkle_tree::MerkleCapTarget cap{{builder.add_virtual_hash()}};
        fri::structure::FriInstanceInfoTarget instance{{{1, false}}, {{builder.add_virtual_extension_target(), {{0, 0}}}}};
        fri::structure::FriOpeningsTarget openings{{{builder.add_virtual_extension_targets(1)}}};
        // The challenges are the FRI alpha, no betas (nothing is folded), the proof-of-work
        // response and one query index, matching the single query round.
        FriChallengesTarget challenges{builder.add_virtual_extension_target(), {}, builder.add_virtual_target(),
                                       builder.add_virtual_targets(1)};
        const std::vector<hash::merkle_tree::MerkleCapTarget> caps = {cap};
        const auto message =
            panic_message([&] { verify_fri_proof(builder, instance, openings, challenges, caps, proof, params); });
        if (rate_bits == 15) {
            EXPECT_EQ(message, "");
        } else {
            EXPECT_TRUE(message.starts_with("A non-negligible portion of field elements")) << message;
        }
    }
}

}  // namespace
