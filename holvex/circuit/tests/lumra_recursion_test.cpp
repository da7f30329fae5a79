// The recursion of proof versions 2 and 3 end to end at the smallest honest
// job (k = 1024, rank 64, a 4 x 8 tile: 2^13 rows): mined block -> trace ->
// STARK -> circuit 1 -> circuit 2 -> verify, with the circuits built once
// for the whole suite. Also: the STARK transcript seen three ways (prover,
// test verifier, circuit 1), the verifier's answers on a damaged proof or
// statement, the fixed counts, and circuits rebuilt in another process.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <unistd.h>

#include "holvex/api/compiled_params.hpp"
#include "holvex/circuit/lumra_circuit.hpp"
#include "holvex/circuit/lumra_stark.hpp"
#include "holvex/circuit/lumra_trace.hpp"
#include "holvex/circuit/recursion_chain.hpp"
#include "holvex/circuit/tests/compact_proof_regions.hpp"
#include "holvex/circuit/tests/lumra_stark_support.hpp"
#include "trovek/plonk/circuit_check.hpp"
#include "trovek/recursion/tests/recursion_fixture.hpp"
#include "vindra/get_challenges.hpp"
#include "vindra/recursive_verifier.hpp"
#include "vindra/tests/challenge_agreement.hpp"
#include "vindra/tests/stark_verifier.hpp"

namespace holvex::circuit::lumra_circuit {
namespace {

using circuit_utils::CircuitCache;
using F = GoldilocksField;
using E = trovek::field::QuadraticExtension;
using lumra_stark::LumraStark;
using trovek::plonk::circuit_builder::CircuitBuilder;


// A proved job: the statement as the verifier sees it and the proof.
struct ProvedJob {
    // The statement the verifier checks. prove_job replaces its hash_jackpot with the hash the
    // trace computed, so the proof and this statement agree.
    api::proof::PublicProofParams public_params;
    // Circuit parameters from LumraCircuitParams::defaults, built with the trace's degree bits;
    // SetUpTestSuite compiles the cached circuits for 13.
    LumraCircuitParams params;
    api::proof::ZKProof proof;
    // The trace's public inputs, kept so that tests can compare them with what the verifier
    // rebuilds from the statement and zeta.
    std::vector<F> trace_public_inputs;
};

// Mines an 8 x 8 block with k = 1024 and rank 64. The patterns (1, 4) and (1, 8) make the 4 x 8
// tile. salted = true gives version 3 seeds; false gives version 2.
test_support::MinedBlock smallest_block(bool salted) {
    return test_support::mine_block(8, 8, 1024, 64, test_support::pattern(1, 4), test_support::pattern(1, 8), salted);
}

// A generated trace together with log2 of its row count.
struct Trace {
    lumra_trace::Trace trace;
    std::size_t degree_bits;
};

// Builds the STARK config from the block's statement, then generates the trace with the STARK's
// own initial accumulators and lookups. Errors are recorded as test failures.
Trace trace_of(const test_support::MinedBlock& block) {
    LumraStark stark;
    auto config = lumra_stark::LumraStarkConfig::create(block.public_params);
    if (!config) ADD_FAILURE() << config.error().message();
    stark.config = std::move(*config);
    const auto lookups = stark.lookups();
    auto trace = lumra_trace::generate_trace(stark.chips.initial_accumulators, *stark.config, lookups,
                                             block.public_params, block.private_params);
    if (!trace) ADD_FAILURE() << trace.error().message();
    // log2_strict needs a power-of-two row count. For the 2^13 rows of the smallest block it gives
    // 13.
    const std::size_t bits = trovek::util::log2_strict(trace->rows.size());
    return {std::move(*trace), bits};
}

// The verifier's own public values: from the statement and the proof's zeta,
// not from the trace.
LumraVerifierPIs verifier_pis(const api::proof::PublicProofParams& pp, const LumraCircuitParams& params,
                              const api::proof::ZKProof& proof) {
    // Compiling the statement gives the job key and the seeds, which are not stored directly in
    // the public params.
    const auto compiled = pp.compile();
    LumraVerifierPIs pis;
    pis.job_key = field_words(compiled.job_key);
    pis.seed_2 = field_words(compiled.seeds.second);
    pis.hash_a = field_words(pp.hash_a);
    pis.hash_b = field_words(pp.hash_b);
    pis.jackpot_hash = field_words(pp.hash_jackpot);
    // The commitment depends on params as well as the statement, so verifying under different
    // params changes it.
    pis.public_data_commitment = *pp.public_data_commitment(params);
    // Zeta is read from the proof bytes, not recomputed here. The circuits must tie it to the
    // STARK transcript.
    pis.zeta = *proof.zeta();
    // Preprocessed columns come from the compiled statement alone. This is the verifier's
    // independent copy of the columns the trace also carries.
    pis.preprocessed_columns = *LumraStark::preprocessed_columns(compiled);
    return pis;
}

// Shares one circuit cache and two proved jobs across all tests. Circuits are built and proofs
// made once per suite, because each step takes seconds.
class LumraRecursionTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        // A raw pointer owned by the suite: created here and deleted in TearDownTestSuite.
        cache_ = new CircuitCache;
        const auto t = std::chrono::steady_clock::now();
        const auto compiled = LumraRecursion::compile_circuits(LumraCircuitParams::defaults(13), *cache_, true);
        // If compiling fails, the ASSERT returns from SetUpTestSuite before any job is proved, so
        // jobs_ stays null.
        ASSERT_TRUE(compiled.has_value()) << compiled.error().full_chain();
        std::fprintf(stderr, "both circuits built in %.1f s\n",
                     std::chrono::duration<double>(std::chrono::steady_clock::now() - t).count());
        // The bool indexes jobs_: 0 holds the version 2 job and 1 the version 3 job.
        for (const bool salted : {false, true}) jobs_[salted] = new ProvedJob(prove_job(salted));
    }
    static void TearDownTestSuite() {
        delete cache_;
        delete jobs_[0];
        delete jobs_[1];
    }

    // Mines a block, traces it, copies the trace's jackpot hash into the statement, computes the
    // commitment over that statement, and proves through both recursion circuits using the shared
    // cache.
    static ProvedJob prove_job(bool salted) {
        auto block = smallest_block(salted);
        auto [trace, bits] = trace_of(block);
        // The cached circuits were compiled for 13 degree bits, so any other trace size would not
        // match them.
        EXPECT_EQ(bits, 13u);
        ProvedJob job;
        job.params = LumraCircuitParams::defaults(bits);
        job.public_params = block.public_params;
        // The proof carries the jackpot hash the trace computed.
        for (std::size_t i = 0; i < 8; ++i) {
            // Public inputs 40..47 hold the jackpot hash as eight 32-bit words.
            const auto w = static_cast<std::uint32_t>(trace.public_inputs[40 + i].canonical());
            // Each word goes out little-endian into bytes 4i..4i+3. For example, a word 0x04030201
            // gives bytes 01 02 03 04.
            for (std::size_t b = 0; b < 4; ++b) job.public_params.hash_jackpot[4 * i + b] = static_cast<std::uint8_t>(w >> (8 * b));
        }
        job.trace_public_inputs.assign(trace.public_inputs.begin(), trace.public_inputs.end());
        // This must follow the jackpot copy, because the commitment covers the statement including
        // hash_jackpot.
        const auto commitment = job.public_params.public_data_commitment(job.params);
        EXPECT_TRUE(commitment.has_value());
        const auto t = std::chrono::steady_clock::now();
        // The rows are moved into the prover and are not used again. The public inputs stay in the
        // job for later comparison.
        auto proof = LumraRecursion::prove(job.params, *cache_, std::move(trace.rows), job.trace_public_inputs,
                                           *commitment);
        if (!proof) {
            ADD_FAILURE() << proof.error().full_chain();
            // The job comes back with an empty proof, so each test's ASSERT_FALSE(proof.empty())
            // stops on it.
            return job;
        }
        std::fprintf(stderr, "proved (%s) in %.1f s, %zu proof bytes\n", salted ? "v3" : "v2",
                     std::chrono::duration<double>(std::chrono::steady_clock::now() - t).count(), proof->proof.size());
        job.proof = std::move(*proof);
        return job;
    }

    static platform::Result<bool> verify(const ProvedJob& job, const LumraVerifierPIs& pis,
                                         std::span<const std::uint8_t> bytes) {
        // Always verifies against the suite's shared cache. Verification must not add to the cache
        // or change it.
        return LumraRecursion::verify(job.params, *cache_, pis, bytes);
    }

    // Inline statics, so these need no out-of-class definitions.
    static inline CircuitCache* cache_ = nullptr;
    static inline ProvedJob* jobs_[2] = {nullptr, nullptr};
};

// Both versions: fixed stage byte counts, a zeta outside the base field, the verifier's public
// values equal to the trace's, and acceptance.
TEST_F(LumraRecursionTest, MinedBlocksProveAndVerify) {
    for (const bool salted : {false, true}) {
        SCOPED_TRACE(salted ? "version 3" : "version 2");
        const auto& job = *jobs_[salted];
        ASSERT_FALSE(job.proof.proof.empty());
        // For this shape the per-stage byte counts are fixed, so a change in the proof layout
        // shows up here.
        EXPECT_EQ(job.proof.stage_bytes(), (api::proof::StageBytes{18, 18, 22, 2, 3, 7}));
        const auto zeta = job.proof.zeta();
        ASSERT_TRUE(zeta.has_value());
        // A zero second coordinate would put zeta in the base field. The damage test below expects
        // an error value for that case.
        EXPECT_FALSE(zeta->c1.is_zero());
        const auto pis = verifier_pis(job.public_params, job.params, job.proof);
        // The verifier rebuilds exactly the trace's public inputs from the statement and zeta
        // alone, with no access to the trace.
        EXPECT_EQ(pis.stark_public_inputs(), job.trace_public_inputs);
        const auto ok = verify(job, pis, job.proof.proof);
        ASSERT_TRUE(ok.has_value()) << ok.error().message();
        EXPECT_TRUE(*ok);
    }
    // Two proofs of the same shape differ (blinding, salts) yet share circuits.
    EXPECT_NE(jobs_[0]->proof.proof, jobs_[1]->proof.proof);
    // A count of 4 after both versions were proved checks that the two proofs share circuits
    // rather than each adding its own.
    EXPECT_EQ(cache_->size(), 4u);
}

TEST_F(LumraRecursionTest, CircuitCounts) {
    // Reads the first entry of each cache map. These are the entries compiled in SetUpTestSuite.
    const auto& first = cache_->first_verifiers.begin()->second.common;
    const auto& second = cache_->second_verifiers.begin()->second.verifier_data.common;
    EXPECT_EQ(first.num_public_inputs, FIRST_CIRCUIT_PUBLIC_INPUTS);
    EXPECT_EQ(second.num_public_inputs, SECOND_CIRCUIT_PUBLIC_INPUTS);
    // The STARK needs 252 lookup helper columns at degree 3. These appear in the opening counts
    // below.
    EXPECT_EQ(vindra::stark::num_lookup_helper_columns(LumraStark{}, 3), 252u);
    const auto& target = cache_->first_provers.begin()->second.stark_proof_target;
    // 48 STARK public inputs: six groups of eight words, at offsets 0, 8, 16, 24, 32 and 40.
    EXPECT_EQ(target.public_inputs.size(), 48u);
    const auto openings = target.proof.openings.to_fri_openings();
    ASSERT_EQ(openings.batches.size(), 2u);
    EXPECT_EQ(openings.batches[0].values.size(), 1594u);  // 1336 + 252 + 6 at zeta
    EXPECT_EQ(openings.batches[1].values.size(), 1588u);  // 1336 + 252 at g * zeta
    std::fprintf(stderr, "circuit 1: 2^%zu rows, circuit 2: 2^%zu rows\n", first.degree_bits(), second.degree_bits());
}

// Damage to one proof, one way at a time: false or an error value, never an
// exception, the cache untouched.
TEST_F(LumraRecursionTest, DamagedProofsAndStatementsAreRejected) {
    // Only the version 2 job is damaged. Every variant starts again from its untouched bytes or
    // statement.
    const auto& job = *jobs_[0];
    ASSERT_FALSE(job.proof.proof.empty());
    const auto honest = verifier_pis(job.public_params, job.params, job.proof);
    const auto& bytes = job.proof.proof;
    const auto& common = cache_->second_verifiers.begin()->second.verifier_data.common;
    // Snapshots of the cache size and of circuit 1's digest, used to check that no rejected input
    // changes the cache.
    const std::size_t size_before = cache_->size();
    const auto digest_before = cache_->first_verifiers.begin()->second.verifier_only.circuit_digest;
    // Runs verify and accepts either an error value or false. It also checks that nothing was
    // thrown and the cache is unchanged, and returns the result so callers can tell error from
    // false.
    auto expect_rejected = [&](const LumraCircuitParams& params, const LumraVerifierPIs& pis,
                               std::span<const std::uint8_t> b) {
        // r starts as true. If verify threw, r stays true, so the rejection check below fails as
        // well.
        platform::Result<bool> r = true;
        EXPECT_NO_THROW(r = LumraRecursion::verify(params, *cache_, pis, b));
        EXPECT_TRUE(!r.has_value() || !*r);
        EXPECT_EQ(cache_->size(), size_before);
        EXPECT_EQ(cache_->first_verifiers.begin()->second.verifier_only.circuit_digest, digest_before);
        return r;
    };

    // Each named region of the compact proof gives one byte offset. The low bit of that byte is
    // flipped on a fresh copy, so only one region is damaged at a time.
    for (const auto& [name, offset] : test_support::compact_proof_regions(bytes, common)) {
        SCOPED_TRACE(name);
        auto b = bytes;
        b[offset] ^= 1;
        expect_rejected(job.params, honest, b);
    }
    {
        SCOPED_TRACE("one byte appended");
        auto b = bytes;
        // A trailing byte fails deserialization outright, so the result must be an error value,
        // not false.
        b.push_back(0);
        const auto r = expect_rejected(job.params, honest, b);
        ASSERT_FALSE(r.has_value());
        EXPECT_EQ(r.error().message(), "deserializing compact Proof failed: IoError");
    }

    // error = true means the case must return an error value. Otherwise it must return a value of
    // false.
    struct Case {
        const char* name;
        void (*edit)(LumraVerifierPIs&, LumraCircuitParams&);
        bool error;  // else false
    };
    // Statement edits must yield false. Edits that make the statement or params malformed or
    // mismatched must yield an error: zeta in the base field, PoW bits, degree bits, rate 0.
    const Case cases[] = {
        {"zeta", [](LumraVerifierPIs& v, LumraCircuitParams&) { v.zeta.c1 += F(1); }, false},
        {"zeta in the base field", [](LumraVerifierPIs& v, LumraCircuitParams&) { v.zeta.c1 = F(0); }, true},
        {"hash A", [](LumraVerifierPIs& v, LumraCircuitParams&) { v.hash_a[3] += F(1); }, false},
        {"jackpot hash", [](LumraVerifierPIs& v, LumraCircuitParams&) { v.jackpot_hash[7] += F(1); }, false},
        {"routing hash present", [](LumraVerifierPIs& v, LumraCircuitParams&) { v.hash_routing.emplace(); v.hash_routing->at(0) = F(1); }, false},
        {"commitment", [](LumraVerifierPIs& v, LumraCircuitParams&) { v.public_data_commitment[0] += F(1); }, false},
        {"preprocessed column", [](LumraVerifierPIs& v, LumraCircuitParams&) { v.preprocessed_columns[0].values[3] += F(1); }, false},
        {"stage bytes", [](LumraVerifierPIs&, LumraCircuitParams& p) { p.pow_bits_1 = 19; }, true},
        {"degree bits", [](LumraVerifierPIs&, LumraCircuitParams& p) { p.stark_degree_bits = 14; }, true},
        {"rate 0", [](LumraVerifierPIs&, LumraCircuitParams& p) { p.rate_bits_0 = 0; }, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Fresh copies for each case, so the edits never add up.
        auto pis = honest;
        auto params = job.params;
        c.edit(pis, params);
        const auto r = expect_rejected(params, pis, bytes);
        // On a mismatch, the error message is printed to show which path rejected the case.
        EXPECT_EQ(r.has_value(), !c.error) << (r.has_value() ? "" : r.error().message());
    }
    {
        SCOPED_TRACE("version 2 proof checked as version 3");
        auto as_v3 = job.public_params;
        // Marking the statement salted changes the seeds it compiles to, and so the verifier's
        // public values. The proof stays the same.
        as_v3.salted = true;
        const auto r = expect_rejected(job.params, verifier_pis(as_v3, job.params, job.proof), bytes);
        // A wrong version must be rejected with false, not with an error value.
        ASSERT_TRUE(r.has_value());
    }
    {
        SCOPED_TRACE("another header");
        auto other = job.public_params;
        // A header differing only in nbits gives another statement. It must also verify to false.
        other.header.nbits -= 1;
        const auto r = expect_rejected(job.params, verifier_pis(other, job.params, job.proof), bytes);
        ASSERT_TRUE(r.has_value());
    }
}

// The STARK transcript three ways: the prover's (zeta, and the proof the
// native replay accepts), the test verifier's native replay (zeta, lookup
// betas, alphas, FRI alpha and betas, query indices), and circuit 1's: the
// same challenges read out of a witness of circuit 1's transcript, and
// circuit 1's public zeta, which circuit 1 ties to its own (a wrong public
// zeta leaves circuit 1 without a witness).
TEST_F(LumraRecursionTest, TranscriptAgreesThreeWays) {
    // A fresh version 2 block, proved directly as a STARK rather than through the fixture's jobs.
    auto block = smallest_block(false);
    auto [trace, bits] = trace_of(block);
    const auto params = LumraCircuitParams::defaults(bits);
    const auto config = circuit_utils::stark_config(params, LumraStark::preprocessed_indices());
    // A fixed digest, passed identically to the prover, the native verifier and circuit 1's
    // witness, so all three transcripts absorb the same values.
    const std::array<F, 4> digest = {F(1), F(2), F(3), F(4)};
    trovek::util::timing::TimingTree timing;
    // Returns the STARK proof together with the zeta its transcript drew.
    auto proved = vindra::prover::prove_and_get_zeta<circuit_utils::Poseidon>(
        LumraStark{}, config, lumra_trace::to_columns(trace.rows), trace.public_inputs, timing, digest);
    ASSERT_TRUE(proved.has_value()) << proved.error().message();
    const auto& [stark_proof, zeta] = *proved;
    // The native proof opens as many values as circuit 1's proof target holds (see CircuitCounts).
    EXPECT_EQ(stark_proof.proof.openings.to_fri_openings().batches[0].values.size(), 1594u);
    EXPECT_EQ(stark_proof.proof.openings.to_fri_openings().batches[1].values.size(), 1588u);

    const auto compiled = block.public_params.compile();
    const auto columns = LumraStark::preprocessed_columns(compiled);
    ASSERT_TRUE(columns.has_value());
    // Filled by the native verifier with every challenge it draws, for comparison with circuit
    // 1's.
    vindra::testing::NativeChallenges native;
    const auto verifier_zeta = vindra::testing::verify_stark_proof<circuit_utils::Poseidon>(
        LumraStark{}, config, stark_proof, digest, bits, *columns, &native);
    ASSERT_TRUE(verifier_zeta.has_value()) << verifier_zeta.error().message();
    // The native replay must reach the prover's zeta.
    EXPECT_EQ(*verifier_zeta, zeta);

    // Circuit 1's transcript over the same proof targets, its challenges
    // read out of the witness. The first alphas and the dummy point stay
    // inside the transcript; the second alphas and everything after them
    // depend on them through the absorbed dummy evaluations.
    {
        CircuitBuilder builder(circuit_utils::first_circuit_config(params));
        // Virtual targets shaped like the STARK proof at these degree bits. They are not yet
        // filled.
        const auto t = vindra::recursive_verifier::add_virtual_stark_proof_with_pis(builder, LumraStark{}, config, bits, 0);
        const auto digest_targets = builder.add_virtual_targets(4);
        vindra::get_challenges::RecursiveChallenger challenger(builder);
        // The public inputs are absorbed before get_challenges_target reads the caps, openings and
        // FRI data.
        challenger.observe_elements(t.public_inputs);
        const auto& fp = t.proof.opening_proof;
        const auto ch = vindra::get_challenges::get_challenges_target(
            builder, LumraStark{}, t.public_inputs, challenger, std::nullopt, t.proof.trace_cap, digest_targets,
            t.proof.aux_cap, t.proof.quotient_cap, t.proof.openings, fp.commit_phase_merkle_caps, fp.final_poly,
            fp.pow_witness, bits, t.proof.degree_bits, config);
        trovek::iop::witness::PartialWitness w;
        // Fills the proof targets with the native proof's values. The digest targets follow.
        ASSERT_TRUE(vindra::recursive_verifier::set_stark_proof_with_pis_target(w, t, stark_proof, bits));
        for (std::size_t i = 0; i < 4; ++i) ASSERT_TRUE(w.set_target(digest_targets[i], digest[i]));
        // check_circuit consumes the builder and witness and returns the solved witness, from
        // which challenge targets are read.
        const auto checked = trovek::plonk::circuit_check::check_circuit(std::move(builder), std::move(w));
        ASSERT_TRUE(checked.has_value()) << checked.error().message();
        using trovek::recursion::testing::value_of;
        EXPECT_EQ(value_of(*checked, ch.stark_zeta), zeta);
        // Compares the circuit's challenges with the native ones, including query indices, which
        // depend on the LDE size.
        vindra::testing::expect_challenges_agree(*checked, ch, native, config.fri_params(bits).lde_bits());
    }

    // Circuit 1's prover from the suite cache, built for 13 degree bits like this block's trace.
    auto& first = cache_->first_provers.begin()->second;
    // Preprocessed columns evaluated at zeta and at g times zeta. These are the values circuit 1
    // takes as public.
    const auto [at_zeta, at_g_zeta] = vindra::verifier::eval_columns_at_zeta_and_next(*columns, zeta, bits);
    const auto values = circuit_utils::first_public_values(stark_proof.public_inputs, digest, zeta, at_zeta, at_g_zeta);
    {
        trovek::iop::witness::PartialWitness witness;
        ASSERT_TRUE(LumraRecursionVersion::set_stark_proof(witness, first.stark_proof_target, stark_proof, bits));
        // Proves circuit 1 with this witness and these public values, then circuit 2 over it.
        auto final_proof = circuit_utils::prove_recursion_circuits(params, *cache_, first, std::move(witness), values);
        ASSERT_TRUE(final_proof.has_value()) << final_proof.error().full_chain();
        // Public inputs 52 and 53 of the final proof carry zeta's two coordinates.
        EXPECT_EQ(E(final_proof->public_inputs[52], final_proof->public_inputs[53]), zeta);
    }
    {
        auto wrong = values;
        // Moving entry 52 (read back above as zeta's first coordinate) makes the public zeta
        // differ from circuit 1's own. No witness exists, so proving fails.
        wrong[52] += F(1);
        trovek::iop::witness::PartialWitness witness;
        ASSERT_TRUE(LumraRecursionVersion::set_stark_proof(witness, first.stark_proof_target, stark_proof, bits));
        EXPECT_FALSE(circuit_utils::prove_recursion_circuits(params, *cache_, first, std::move(witness), wrong));
    }
}

// Serializes the cache's verifier data into one line. For each circuit 1 entry it writes the key's
// debug text, then the cap hashes and circuit digest as canonical field values. For each circuit 2
// entry it writes a bar, then the cap hashes and digest as hex bytes.
std::string verifier_text(const CircuitCache& cache) {
    std::string s;
    for (const auto& [k, v] : cache.first_verifiers) {
        s += k.debug();
        for (const auto& h : v.verifier_only.constants_sigmas_cap.hashes) {
            for (const auto x : h.elements) s += fmt::format(" {}", x.canonical());
        }
        for (const auto x : v.verifier_only.circuit_digest.elements) s += fmt::format(" {}", x.canonical());
    }
    for (const auto& [k, v] : cache.second_verifiers) {
        s += "|";
        for (const auto& h : v.verifier_data.verifier_only.constants_sigmas_cap.hashes) {
            // Two hex digits per byte, so equal text means equal bytes.
            for (const auto b : h.bytes) s += fmt::format("{:02x}", b);
        }
        for (const auto b : v.verifier_data.verifier_only.circuit_digest.bytes) s += fmt::format("{:02x}", b);
    }
    return s;
}

// Run by the test below in a second process (skipped otherwise).
TEST(LumraRecursionRebuild, WriteVerifierDataForAnotherProcess) {
    // The variable holds the output path. Without it the test skips, so ordinary runs never build
    // the circuits twice.
    const char* out = std::getenv("HOLVEX_RECURSION_DIGEST_OUT");
    if (out == nullptr) GTEST_SKIP() << "only run as the second process of RebuiltInAnotherProcess";
    CircuitCache cache;
    // Builds the circuits from scratch in this process's own empty cache.
    ASSERT_TRUE(LumraRecursion::compile_circuits(LumraCircuitParams::defaults(13), cache, false));
    // The temporary stream is flushed and closed at the end of the statement, before the parent
    // reads the file.
    std::ofstream(out) << verifier_text(cache);
}

TEST_F(LumraRecursionTest, RebuiltInAnotherProcess) {
    char exe[4096];
    // readlink writes no terminator. One byte is kept spare so the terminator can be placed at
    // len.
    const ssize_t len = readlink("/proc/self/exe", exe, sizeof(exe) - 1);
    ASSERT_GT(len, 0);
    exe[len] = 0;
    // The process id in the name keeps concurrent runs from sharing a file.
    const std::string path = fmt::format("{}recursion_digest_{}.txt", ::testing::TempDir(), getpid());
    // Removes any leftover file, so an old run's text cannot pass for the child's.
    std::remove(path.c_str());
    // Reruns this same binary, filtered to the writer test, with the output path in its
    // environment. All of its output is discarded.
    const std::string cmd = fmt::format(
        "HOLVEX_RECURSION_DIGEST_OUT='{}' '{}' --gtest_filter=LumraRecursionRebuild.WriteVerifierDataForAnotherProcess "
        ">/dev/null 2>&1",
        path, exe);
    // Zero only if the child ran and its test did not fail.
    ASSERT_EQ(std::system(cmd.c_str()), 0);
    std::string other;
    // Reads a single line, which is the form verifier_text produces for the comparison.
    std::getline(std::ifstream(path), other);
    std::remove(path.c_str());
    EXPECT_FALSE(other.empty());
    // Circuits rebuilt in another process must match the cached ones key for key and byte for
    // byte.
    EXPECT_EQ(other, verifier_text(*cache_));
}

}  // namespace
}  // namespace holvex::circuit::lumra_circuit
