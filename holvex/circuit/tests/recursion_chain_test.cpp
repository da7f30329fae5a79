// The generic two-stage recursion over a stand-in circuit 1 (a small Poseidon
// circuit with circuit 1's 74 public inputs in place of the in-circuit STARK
// verifier): compiling into the cache, proving circuit 1 then circuit 2,
// verifying the compact proof against public inputs rebuilt from the
// preprocessed columns, and the verifier's answers on damaged inputs (false
// or an error value, never an exception, the cache unchanged).
#include <gtest/gtest.h>

#include <random>

#include "holvex/circuit/lumra_circuit_params.hpp"
#include "holvex/circuit/recursion_chain.hpp"
#include "holvex/circuit/tests/compact_proof_regions.hpp"

namespace holvex::circuit::circuit_utils {
namespace {

using lumra_circuit::LumraCircuitParams;
using F = GoldilocksField;
using E = QuadraticExtension;

// Declares the shape the recursion code reads from a Stark type: one trace column and 48 public
// inputs. The 48 matches the count random_statement fills and the count the verifier checks
// ("expected 48 STARK public inputs").
struct StandInStark {
    static constexpr std::size_t COLUMNS = 1;
    static constexpr std::size_t PUBLIC_INPUTS = 48;
};

// Circuit 1's public-input layout over a Poseidon hash of the public inputs.
struct StandInVersion {
    using Stark = StandInStark;
    // Empty, because build_first_circuit here creates no proof targets. It only returns a value of
    // this type so that compile_circuits<StandInVersion> can be instantiated.
    struct StarkProofTarget {};
    static constexpr const char* LOG_TARGET = "holvex::circuit::tests::recursion_chain";
    // Five column indices. Their count must equal the number of columns in every Statement:
    // random_statement makes five, and the verifier refuses four with "expected 5 preprocessed
    // columns, got 4".
    static std::vector<std::size_t> preprocessed_columns() { return {11, 45, 67, 95, 1193}; }
    // Adds circuit 1's public inputs as virtual public inputs, sized for 48 STARK inputs and 5
    // preprocessed columns. It then hashes them to 4 elements so the circuit has gates over them,
    // and discards the hash. The config and size arguments are ignored. The result has the 74
    // public inputs that CompiledCircuitsAndTheirPublicInputs checks.
    static platform::Result<StarkProofTarget> build_first_circuit(CircuitBuilder& b, const vindra::config::StarkConfig&,
                                                                  std::size_t) {
        auto pis = b.add_virtual_public_inputs(first_circuit_public_inputs(48, 5));
        (void)b.hash_n_to_m_no_pad(pis, 4);
        return StarkProofTarget{};
    }
};
using Cache = BasicCircuitCache<StandInVersion>;

// Everything a proof is verified against apart from the params: the STARK public inputs, a
// four-element commitment, the point zeta in the quadratic extension, and the preprocessed columns
// whose evaluations feed circuit 1's public values.
struct Statement {
    std::vector<F> stark_public_inputs;
    std::array<F, 4> commitment;
    E zeta;
    std::vector<PolynomialValues<F>> columns;
};

// Deterministic, because the seed is fixed at 7, so calls with equal degree_bits return equal
// statements. Each column has 2^degree_bits values, e.g. 8192 for 13, the row count the verifier
// compares column lengths against.
Statement random_statement(std::size_t degree_bits) {
    std::mt19937_64 rng(7);
    Statement s;
    for (std::size_t i = 0; i < 48; ++i) s.stark_public_inputs.push_back(F(rng() % F::ORDER));
    for (auto& c : s.commitment) c = F(rng() % F::ORDER);
    // Setting the low bit turns a drawn zero into one for zeta's second component, since the
    // verifier refuses a zeta whose second component is zero.
    s.zeta = E(F(rng() % F::ORDER), F(rng() % F::ORDER | 1));
    for (std::size_t c = 0; c < 5; ++c) {
        std::vector<F> v(std::size_t{1} << degree_bits);
        for (auto& x : v) x = F(rng() % 1000);
        s.columns.emplace_back(std::move(v));
    }
    return s;
}

// Rebuilds circuit 1's public values outside any circuit. It evaluates the columns at zeta and at
// the next point, then lays those out with the STARK inputs, commitment and zeta. The fixture
// proves with these values and the first test rebuilds the expected final inputs from them, so
// prover and check share one layout.
std::vector<F> first_values_of(const Statement& s, std::size_t degree_bits) {
    const auto [at_zeta, at_g_zeta] = vindra::verifier::eval_columns_at_zeta_and_next(s.columns, s.zeta, degree_bits);
    return first_public_values(s.stark_public_inputs, s.commitment, s.zeta, at_zeta, at_g_zeta);
}

// A text fingerprint of the cache's verifier side: each first verifier's key and digest elements,
// then each second verifier's digest bytes in hex. Equal fingerprints show no verifier was rebuilt
// differently; prover maps are not included.
std::string verifier_text(const Cache& cache) {
    std::string out;
    for (const auto& [key, v] : cache.first_verifiers) {
        out += key.debug();
        for (const auto& x : v.verifier_only.circuit_digest.elements) out += fmt::format(" {}", x.canonical());
    }
    for (const auto& [key, v] : cache.second_verifiers) {
        for (const auto b : v.verifier_data.verifier_only.circuit_digest.bytes) out += fmt::format("{:02x}", b);
    }
    return out;
}

// Builds the costly state once per suite and shares it through static pointers: a prover-mode
// cache for degree 13, one statement, its proof as compact bytes, and the final public inputs.
// Tests copy before editing and must not grow cache_, because later checks compare it with size 4
// and with fingerprints.
class RecursionChainTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        params_ = LumraCircuitParams::defaults(13);
        cache_ = new Cache;
        ASSERT_TRUE(compile_circuits<StandInVersion>(params_, *cache_, true).has_value());
        statement_ = new Statement(random_statement(13));
        // begin() takes the first prover compiled just above for degree-13 params; the proof below
        // is made with it.
        auto& first = cache_->first_provers.begin()->second;
        auto proof = prove_recursion_circuits(params_, *cache_, first, {}, first_values_of(*statement_, 13));
        ASSERT_TRUE(proof.has_value()) << proof.error().full_chain();
        trovek::plonk::proof::CompactProofWithPublicInputs compact{proof->proof, proof->public_inputs};
        // These bytes are the only form of the proof verify_chain takes. The damage tests flip
        // bits in copies of them.
        bytes_ = new std::vector<std::uint8_t>(compact.to_proof_bytes());
        final_public_inputs_ = new std::vector<F>(proof->public_inputs);
    }
    // delete on a null pointer does nothing, so teardown is harmless if setup stopped before
    // allocating everything.
    static void TearDownTestSuite() {
        delete cache_;
        delete statement_;
        delete bytes_;
        delete final_public_inputs_;
    }

    // Wraps verify_chain with the shared cache and, by default, the suite params;
    // BadVerifierInputsAreErrorValues passes edited params instead. An error value means the
    // inputs were refused; false means they were accepted but the proof does not match.
    static platform::Result<bool> verify(const Statement& s, std::span<const std::uint8_t> bytes,
                                         const LumraCircuitParams& params = params_) {
        return verify_chain<StandInVersion>(params, *cache_, s.stark_public_inputs, s.commitment, s.zeta, s.columns,
                                            bytes);
    }

    static inline LumraCircuitParams params_;
    static inline Cache* cache_ = nullptr;
    static inline Statement* statement_ = nullptr;
    static inline std::vector<std::uint8_t>* bytes_ = nullptr;
    static inline std::vector<F>* final_public_inputs_ = nullptr;
};

TEST_F(RecursionChainTest, CompiledCircuitsAndTheirPublicInputs) {
    // Four entries: the prover-mode compile fills both verifier maps and both prover maps;
    // verifier mode alone gives two, as the next test shows.
    EXPECT_EQ(cache_->size(), 4u);
    const auto& first = cache_->first_verifiers.begin()->second;
    const auto& second = cache_->second_verifiers.begin()->second;
    EXPECT_EQ(first.common.num_public_inputs, 74u);
    EXPECT_EQ(second.verifier_data.common.num_public_inputs, 206u);
    // Constants, then one sigma per routed wire of circuit 2.
    EXPECT_EQ(second.constants_sigmas_polys.size(), second.verifier_data.common.num_constants + 34u);
    // The final public inputs: circuit 1's values, its cap, its digest.
    ASSERT_EQ(final_public_inputs_->size(), 206u);
    // Expected values are rebuilt independently from the statement and circuit 1's verifier-only
    // data, so any layout difference between prover and second_public_values fails here.
    const auto expected = detail::second_public_values(first_values_of(*statement_, 13), first.verifier_only);
    EXPECT_EQ(*final_public_inputs_, expected);
    // A second call builds nothing; a verifier-mode call after prover mode neither.
    const std::string before = verifier_text(*cache_);
    // Neither repeat call may add or replace anything: size stays 4 and the verifier fingerprint
    // is unchanged.
    ASSERT_TRUE(compile_circuits<StandInVersion>(params_, *cache_, true).has_value());
    ASSERT_TRUE(compile_circuits<StandInVersion>(params_, *cache_, false).has_value());
    EXPECT_EQ(cache_->size(), 4u);
    EXPECT_EQ(verifier_text(*cache_), before);
}

// Verifier-mode compilation fills only the verifier maps; a later prover-mode
// call rebuilds both circuits with equal verifier data, as does a rebuild
// after clear.
TEST_F(RecursionChainTest, VerifierModeThenProverModeGivesEqualCircuits) {
    // A local cache, so the clear below cannot disturb the shared one.
    Cache cache;
    ASSERT_TRUE(compile_circuits<StandInVersion>(params_, cache, false).has_value());
    EXPECT_EQ(cache.first_verifiers.size() + cache.second_verifiers.size(), 2u);
    EXPECT_EQ(cache.size(), 2u);
    // Equal fingerprints from two separate compiles show compilation is deterministic for equal
    // params.
    EXPECT_EQ(verifier_text(cache), verifier_text(*cache_));
    ASSERT_TRUE(compile_circuits<StandInVersion>(params_, cache, true).has_value());
    EXPECT_EQ(cache.size(), 4u);
    EXPECT_EQ(verifier_text(cache), verifier_text(*cache_));
    const auto& polys = cache.second_verifiers.begin()->second.constants_sigmas_polys;
    const auto& reference = cache_->second_verifiers.begin()->second.constants_sigmas_polys;
    ASSERT_EQ(polys.size(), reference.size());
    // Compared coefficient by coefficient, because verifier_text covers only the digests.
    for (std::size_t i = 0; i < polys.size(); ++i) EXPECT_EQ(polys[i].coeffs, reference[i].coeffs);
    // The proof made with the first cache verifies against this one.
    const auto ok = verify_chain<StandInVersion>(params_, cache, statement_->stark_public_inputs,
                                                 statement_->commitment, statement_->zeta, statement_->columns,
                                                 *bytes_);
    ASSERT_TRUE(ok.has_value()) << ok.error().message();
    EXPECT_TRUE(*ok);
    // Cleared, then rebuilt identically.
    cache.clear();
    EXPECT_EQ(cache.size(), 0u);
    ASSERT_TRUE(compile_circuits<StandInVersion>(params_, cache, false).has_value());
    EXPECT_EQ(verifier_text(cache), verifier_text(*cache_));
}

TEST_F(RecursionChainTest, HonestProofVerifies) {
    const auto ok = verify(*statement_, *bytes_);
    ASSERT_TRUE(ok.has_value()) << ok.error().message();
    EXPECT_TRUE(*ok);
}

// One proof, damaged one way at a time: each is false or an error value,
// never an exception, and the cache is left as it was.
TEST_F(RecursionChainTest, DamagedProofsAndStatementsAreRejected) {
    // Circuit 2's common data lets compact_proof_regions find where each region of the serialized
    // proof starts.
    const auto& common = cache_->second_verifiers.begin()->second.verifier_data.common;
    const std::string before = verifier_text(*cache_);
    const std::size_t size_before = cache_->size();
    // Either an error value or false passes, but in both cases the cache must keep its size and
    // fingerprint.
    auto expect_rejected = [&](const platform::Result<bool>& r) {
        EXPECT_TRUE(!r.has_value() || !*r);
        EXPECT_EQ(cache_->size(), size_before);
        EXPECT_EQ(verifier_text(*cache_), before);
    };
    for (const auto& [name, offset] : test_support::compact_proof_regions(*bytes_, common)) {
        SCOPED_TRACE(name);
        auto bytes = *bytes_;
        ASSERT_LT(offset, bytes.size());
        // Flips the lowest bit of the first byte of the region.
        bytes[offset] ^= 1;
        // Wrapping the call together with the checks also catches a throw from verify.
        EXPECT_NO_THROW(expect_rejected(verify(*statement_, bytes)));
    }
    {
        SCOPED_TRACE("one byte appended");
        auto bytes = *bytes_;
        // A trailing byte makes deserialization fail, so this is an error with an exact message,
        // not false.
        bytes.push_back(0);
        const auto r = verify(*statement_, bytes);
        ASSERT_FALSE(r.has_value());
        EXPECT_EQ(r.error().message(), "deserializing compact Proof failed: IoError");
    }
    {
        SCOPED_TRACE("cut short");
        // One byte short gives the same deserialization error, and an empty span is refused as
        // well.
        const auto r = verify(*statement_, std::span(*bytes_).first(bytes_->size() - 1));
        ASSERT_FALSE(r.has_value());
        EXPECT_EQ(r.error().message(), "deserializing compact Proof failed: IoError");
        EXPECT_FALSE(verify(*statement_, {}).has_value());
    }

    // The proof bytes stay intact and only the statement changes, by one field at a time.
    struct StatementCase {
        const char* name;
        void (*edit)(Statement&);
    };
    const StatementCase statement_cases[] = {
        {"zeta", [](Statement& s) { s.zeta.c0 += F(1); }},
        {"STARK public input", [](Statement& s) { s.stark_public_inputs[40] += F(1); }},
        {"commitment", [](Statement& s) { s.commitment[3] += F(1); }},
        {"preprocessed column", [](Statement& s) { s.columns[4].values[17] += F(1); }},
    };
    for (const auto& c : statement_cases) {
        SCOPED_TRACE(c.name);
        auto s = *statement_;
        c.edit(s);
        const auto r = verify(s, *bytes_);
        // These edits keep every size and zeta well-formed, so the verifier must reach the proof
        // check and answer false, not an error.
        ASSERT_TRUE(r.has_value()) << r.error().message();
        EXPECT_FALSE(*r);
        expect_rejected(r);
    }
}

// Inputs the verifier refuses before it looks at the cache.
TEST_F(RecursionChainTest, BadVerifierInputsAreErrorValues) {
    // Each case edits a copy of the statement or params and names the exact error message
    // expected.
    struct Case {
        const char* name;
        void (*edit)(Statement&, LumraCircuitParams&);
        const char* error;
    };
    const Case cases[] = {
        {"zeta in the base field", [](Statement& s, LumraCircuitParams&) { s.zeta.c1 = F(0); },
         "zeta must lie strictly in the extension field (b component is zero)"},
        {"stage 2 bytes", [](Statement&, LumraCircuitParams& p) { p.rate_bits_2 = 6; },
         "Stage 2: (rate_bits, pow_bits) must be one of [(7, 22)], got (6, 22)"},
        {"degree above the limit", [](Statement&, LumraCircuitParams& p) { p.stark_degree_bits = 40; },
         "Verifier supports stark degree bits <= 19, got 40"},
        {"missing column", [](Statement& s, LumraCircuitParams&) { s.columns.pop_back(); },
         "expected 5 preprocessed columns, got 4"},
        {"short column", [](Statement& s, LumraCircuitParams&) { s.columns[2].values.pop_back(); },
         "preprocessed column has 8191 values, the trace has 8192 rows"},
        {"public-input count", [](Statement& s, LumraCircuitParams&) { s.stark_public_inputs.pop_back(); },
         "expected 48 STARK public inputs, got 47"},
        {"other degree, not compiled", [](Statement& s, LumraCircuitParams& p) {
             // Degree-14 params with a matching degree-14 statement pass every shape check, so
             // only the cache lookup fails, and the message lists the key it looked for.
             p = LumraCircuitParams::defaults(14);
             s = random_statement(14);
         },
         "First verifier circuit not found in cache. Params: FirstCircuitKey { stark_degree_bits: 14, pow_bits_0: 18, "
         "rate_bits_0: 2, pow_bits_1: 18, rate_bits_1: 3 }"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto s = *statement_;
        auto p = params_;
        c.edit(s, p);
        // Starts as true so that, if verify throws, the ASSERT_FALSE below also fails.
        platform::Result<bool> r = true;
        EXPECT_NO_THROW(r = verify(s, *bytes_, p));
        ASSERT_FALSE(r.has_value());
        EXPECT_EQ(r.error().message(), c.error);
        // These refusals must not compile anything into the cache.
        EXPECT_EQ(cache_->size(), 4u);
    }
    // Verification never compiles, so an empty cache fails the lookup. Only the message prefix is
    // checked.
    Cache empty;
    const auto r = verify_chain<StandInVersion>(params_, empty, statement_->stark_public_inputs, statement_->commitment,
                                                statement_->zeta, statement_->columns, *bytes_);
    ASSERT_FALSE(r.has_value());
    EXPECT_TRUE(r.error().message().starts_with("First verifier circuit not found in cache. Params: FirstCircuitKey {"));
}

}  // namespace
}  // namespace holvex::circuit::circuit_utils
