// Version-1 zero-knowledge proofs end to end at the smallest honest job (a
// mined block of k 1024, rank 64, a 4 x 8 tile: 2^13 trace rows): warm-up,
// proof, verification against a cache that rebuilt the circuits by itself,
// and a table of altered proofs, each refused as an error value without
// disturbing the cache. Prints the prove and verify times and the peak
// resident memory.
#include <gtest/gtest.h>

#include <sys/resource.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <string>

#include "holvex/api/proof_utils.hpp"
#include "holvex/ffi/mine.hpp"
#include "holvex/v1/api/prove.hpp"
#include "holvex/v1/api/tests/fixtures.hpp"
#include "holvex/v1/api/verify_block.hpp"
#include "holvex/v1/circuit/chip/jackpot/helper.hpp"
#include "holvex/v1/circuit/lumra_circuit.hpp"
#include "holvex/v1/circuit/lumra_noise.hpp"

namespace holvex::v1::api {
namespace {

namespace fx = proof::testing_fixtures;
using circuit::circuit_utils::CircuitCache;
using Clock = std::chrono::steady_clock;

double seconds_since(Clock::time_point t) { return std::chrono::duration<double>(Clock::now() - t).count(); }

long peak_rss_mib() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss / 1024;
}

std::string outcome(const platform::Status& s) { return s ? "ok" : s.error().message(); }

struct Proved {
    proof::IncompleteBlockHeader header;
    plain_proof::PlainProof plain;
    std::vector<std::uint8_t> proof_data;
    prove::PublicData public_data{};
    CircuitCache prover_cache;
};

// Mined (certificate version 1: unsalted seeds), warmed up, proved.
void make_proof(Proved& out) {
    out.header = fx::header();
    const auto config = fx::config(1024, 64, 4, 8);
    const auto plain =
        holvex::ffi::mine::mine(64, 64, 1024, out.header, fx::current_config(config), std::nullopt, false, false);
    ASSERT_TRUE(plain.has_value()) << plain.error().message();
    out.plain = *plain;

    auto t = Clock::now();
    const auto warm = prove::warmup_prove(config, out.prover_cache);
    ASSERT_TRUE(warm.has_value()) << warm.error().message();
    std::printf("v1 warm-up (circuits built, dummy job proved): %.2f s\n", seconds_since(t));

    t = Clock::now();
    auto result = prove::zk_prove_plain_proof(out.header, *plain, out.prover_cache, true);
    ASSERT_TRUE(result.has_value()) << result.error().message();
    std::tie(out.proof_data, out.public_data) = std::move(*result);
    std::printf("v1 prove (warm cache): %.2f s, %zu proof-data bytes, peak RSS %ld MiB\n", seconds_since(t),
                out.proof_data.size(), peak_rss_mib());
}

// Both circuits' caps and digests as text, for a comparison across processes.
std::string verifier_text(const CircuitCache& cache) {
    std::string s;
    for (const auto& [key, v] : cache.first_verifiers) {
        s += key.debug();
        for (const auto& h : v.verifier_only.constants_sigmas_cap.hashes) {
            for (const auto x : h.elements) s += fmt::format(" {}", x.canonical());
        }
        for (const auto x : v.verifier_only.circuit_digest.elements) s += fmt::format(" {}", x.canonical());
    }
    for (const auto& [key, v] : cache.second_verifiers) {
        s += "|";
        for (const auto& h : v.verifier_data.verifier_only.constants_sigmas_cap.hashes) {
            for (const auto b : h.bytes) s += fmt::format("{:02x}", b);
        }
        for (const auto b : v.verifier_data.verifier_only.circuit_digest.bytes) s += fmt::format("{:02x}", b);
    }
    return s;
}

// The verifier data of both circuits as another process builds them from
// nothing (this binary run again with a filter).
std::string verifier_text_of_another_process() {
    char exe[4096];
    const ssize_t len = readlink("/proc/self/exe", exe, sizeof(exe) - 1);
    if (len <= 0) return {};
    exe[len] = 0;
    const std::string path = fmt::format("{}v1_circuits_{}.txt", ::testing::TempDir(), getpid());
    std::remove(path.c_str());
    const std::string cmd =
        fmt::format("V1_CIRCUITS_OUT='{}' '{}' --gtest_filter=V1CircuitRebuild.WriteVerifierData >/dev/null 2>&1", path,
                    exe);
    if (std::system(cmd.c_str()) != 0) return {};
    std::string text;
    std::getline(std::ifstream(path), text);
    std::remove(path.c_str());
    return text;
}

struct Decoded {
    proof::PublicProofParams statement;
    proof::ZKProof zk;
};

Decoded decode(const proof::IncompleteBlockHeader& header, const prove::PublicData& public_data,
               std::span<const std::uint8_t> proof_data) {
    auto decoded = proof::ZKProof::deserialize(header, public_data, proof_data);
    EXPECT_TRUE(decoded.has_value()) << decoded.error().message();
    return {std::move(decoded->first), std::move(decoded->second)};
}

void verifies_with_its_own_circuits(Proved& p) {
    auto [statement, zk] = decode(p.header, p.public_data, p.proof_data);
    // The public data carries the trace's jackpot hash, not the parser's
    // placeholder, and equals the native transcript's keyed hash.
    proof::Bytes32 placeholder;
    placeholder.fill(0xFF);
    EXPECT_NE(statement.hash_jackpot, placeholder);
    const auto parsed = plain_proof::parse_plain_proof_compiled(p.header, p.plain);
    ASSERT_TRUE(parsed.has_value());
    const auto transcript = circuit::chip::jackpot::helper::compute_jackpot(
        parsed->compiled, parsed->private_params.s_a, parsed->private_params.s_b,
        circuit::lumra_noise::compute_noise(parsed->compiled));
    EXPECT_EQ(statement.hash_jackpot,
              holvex::api::proof_utils::compute_jackpot_hash(transcript, parsed->compiled.noise_seeds.second));
    EXPECT_EQ(zk.stage_bytes(), (holvex::api::proof::StageBytes{18, 18, 22, 2, 3, 7}));

    // A verifier that has built nothing yet: it compiles its own verifier
    // circuits (no prover data) and gets the prover's verifier data.
    CircuitCache verifier_cache;
    auto t = Clock::now();
    EXPECT_EQ(outcome(verify::verify_block(statement, zk, verifier_cache)), "ok");
    std::printf("v1 verify (cold, circuits built): %.2f s\n", seconds_since(t));
    t = Clock::now();
    EXPECT_EQ(outcome(verify::verify_block(statement, zk, verifier_cache)), "ok");
    std::printf("v1 verify (warm): %.3f s, peak RSS %ld MiB\n", seconds_since(t), peak_rss_mib());
    EXPECT_TRUE(verifier_cache.first_provers.empty());
    EXPECT_TRUE(verifier_cache.second_provers.empty());

    ASSERT_EQ(verifier_cache.first_verifiers.size(), 1u);
    ASSERT_EQ(verifier_cache.second_verifiers.size(), 1u);
    const auto& first = verifier_cache.first_verifiers.begin()->second;
    const auto& second = verifier_cache.second_verifiers.begin()->second;
    EXPECT_EQ(first.common.num_public_inputs, circuit::lumra_circuit::CIRCUIT1_PUBLIC_INPUTS);
    EXPECT_EQ(second.verifier_data.common.num_public_inputs, circuit::lumra_circuit::CIRCUIT2_PUBLIC_INPUTS);
    // Rebuilt from nothing, both circuits equal the prover's: same caps,
    // digests and common data.
    const auto& prover_first = p.prover_cache.first_verifiers.begin()->second;
    const auto& prover_second = p.prover_cache.second_verifiers.begin()->second;
    EXPECT_EQ(first.verifier_only, prover_first.verifier_only);
    EXPECT_TRUE(first.common == prover_first.common);
    EXPECT_EQ(second.verifier_data.verifier_only, prover_second.verifier_data.verifier_only);
    EXPECT_TRUE(second.verifier_data.common == prover_second.verifier_data.common);
    // And so does another process.
    const std::string other = verifier_text_of_another_process();
    EXPECT_FALSE(other.empty());
    EXPECT_EQ(other, verifier_text(p.prover_cache));
}

void warmup_reuses_the_circuits_of_its_degree(Proved& p) {
    const std::size_t entries = p.prover_cache.size();
    // k 2112 is no multiple of the rank 128: 2048-byte strips. The job has
    // 2^13 rows like the one proved, so its circuits are already there.
    EXPECT_EQ(outcome(prove::warmup_prove(fx::config(2112, 128, 4, 8), p.prover_cache)), "ok");
    EXPECT_EQ(p.prover_cache.size(), entries);
}

void altered_proofs_are_refused(const Proved& p) {
    CircuitCache cache;
    const std::string invalid = "Proof Invalid";
    const std::string undecodable = "deserializing compact Proof failed: IoError";
    const std::uint64_t p_order = trovek::field::GoldilocksField::ORDER;

    struct Case {
        const char* name;
        std::function<void(proof::IncompleteBlockHeader&, prove::PublicData&, std::vector<std::uint8_t>&)> edit;
        std::vector<std::string> expected;  // any of these
    };
    auto set_word = [](std::vector<std::uint8_t>& data, std::size_t at, std::uint64_t v) { std::memcpy(&data[at], &v, 8); };
    auto word = [](const std::vector<std::uint8_t>& data, std::size_t at) {
        std::uint64_t v;
        std::memcpy(&v, &data[at], 8);
        return v;
    };
    const Case cases[] = {
        {"untouched", [](auto&, auto&, auto&) {}, {"ok"}},
        {"proof one byte short", [](auto&, auto&, auto& d) { d.pop_back(); }, {undecodable}},
        {"proof one byte long", [](auto&, auto&, auto& d) { d.push_back(0); }, {undecodable}},
        {"first proof byte flipped", [](auto&, auto&, auto& d) { d[22] ^= 0x01; }, {invalid, undecodable}},
        {"middle proof byte flipped", [](auto&, auto&, auto& d) { d[22 + (d.size() - 22) / 2] ^= 0x10; },
         {invalid, undecodable}},
        {"last proof byte flipped", [](auto&, auto&, auto& d) { d.back() ^= 0x01; }, {invalid, undecodable}},
        {"zeta moved", [&](auto&, auto&, auto& d) { set_word(d, 6, (word(d, 6) + 1) % p_order); }, {invalid}},
        {"zeta in the base field", [&](auto&, auto&, auto& d) { set_word(d, 14, 0); },
         {"zeta must lie strictly in the extension field (b component is zero)"}},
        {"zeta word not below p", [&](auto&, auto&, auto& d) { set_word(d, 6, p_order); }, {"IoError"}},
        {"stage 2 pow bits 21", [](auto&, auto&, auto& d) { d[2] = 21; },
         {"Stage 2: (rate_bits, pow_bits) must be one of [(7, 22)], got (7, 21)"}},
        // Admissible, but the commitment binds the stage bytes and other
        // circuits are selected.
        {"stage 0 rate 1", [](auto&, auto&, auto& d) { d[3] = 1; }, {invalid}},
        {"another header", [](auto& h, auto&, auto&) { h.timestamp += 1; }, {invalid}},
        {"another jackpot hash", [](auto&, auto& pd, auto&) { pd[116] ^= 0x01; }, {invalid}},
        {"another tile offset", [](auto&, auto& pd, auto&) { pd[156] ^= 4; }, {invalid}},
    };
    for (const auto& c : cases) {
        auto header = p.header;
        auto public_data = p.public_data;
        auto proof_data = p.proof_data;
        c.edit(header, public_data, proof_data);
        const auto decoded = proof::ZKProof::deserialize(header, public_data, proof_data);
        ASSERT_TRUE(decoded.has_value()) << c.name << ": " << decoded.error().message();
        std::string result;
        EXPECT_NO_THROW(result = outcome(verify::verify_block(decoded->first, decoded->second, cache))) << c.name;
        EXPECT_TRUE(std::find(c.expected.begin(), c.expected.end(), result) != c.expected.end())
            << c.name << ": " << result;
    }
    // Nothing above disturbed the cache: the honest proof still verifies.
    auto [statement, zk] = decode(p.header, p.public_data, p.proof_data);
    EXPECT_EQ(outcome(verify::verify_block(statement, zk, cache)), "ok");
}

// Run by verifier_text_of_another_process in a second process (skipped otherwise).
TEST(V1CircuitRebuild, WriteVerifierData) {
    const char* out = std::getenv("V1_CIRCUITS_OUT");
    if (out == nullptr) GTEST_SKIP() << "only run as the second process of V1ZkProof.EndToEnd";
    CircuitCache cache;
    ASSERT_TRUE(circuit::lumra_circuit::LumraRecursion::compile_circuits(prove::LumraCircuitParams::for_prover(13), cache,
                                                                         false));
    std::ofstream(out) << verifier_text(cache);
}

// One process for the whole chain: the proof is made once.
TEST(V1ZkProof, EndToEnd) {
    Proved p;
    make_proof(p);
    ASSERT_FALSE(p.proof_data.empty());
    {
        SCOPED_TRACE("verification with the verifier's own circuits");
        verifies_with_its_own_circuits(p);
    }
    {
        SCOPED_TRACE("altered proofs");
        altered_proofs_are_refused(p);
    }
    {
        SCOPED_TRACE("warm-up of another job of the same degree");
        warmup_reuses_the_circuits_of_its_degree(p);
    }
}

}  // namespace
}  // namespace holvex::v1::api
