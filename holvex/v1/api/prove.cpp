// Version-1 proving: checks first (no cache), then the proof under the lock.
#include "holvex/v1/api/prove.hpp"

#include <algorithm>
#include <optional>

#include "holvex/v1/api/sanity_checks.hpp"
#include "holvex/v1/circuit/lumra_circuit.hpp"
#include "holvex/v1/circuit/lumra_stark.hpp"
#include "holvex/v1/circuit/lumra_trace.hpp"

namespace holvex::v1::api::prove {

namespace {

namespace lumra_circuit = circuit::lumra_circuit;

// No admissible tile lists more indices than this (the worker-input rule
// keeps h + w below 4 MiB / 1024); larger patterns are never listed.
constexpr unsigned __int128 kMaxListedIndices = std::uint64_t{1} << 22;

// One past the largest index of a pattern; 0 for a pattern too large to list
// or wrapping past 2^32, which the statement rules then refuse.
std::uint32_t one_past_largest_index(const proof::PeriodicPattern& pattern) {
    if (pattern.index_count() > kMaxListedIndices) return 0;
    const auto list = pattern.to_list();
    return list.empty() ? 1 : *std::max_element(list.begin(), list.end()) + 1u;
}

// The private data must have the shape the trace generator relies on: a
// strip per tile row and column of rounded-k bytes, an external block per
// message location and a chaining value per CV location.
platform::Status check_private_shape(const proof::PublicProofParams& statement, const proof_utils::CompiledStatement& compiled,
                                     const proof::PrivateProofParams& private_params) {
    const auto& c = compiled.compiled;
    if (private_params.s_a.size() != c.h) return platform::fail("s_a must have h strips");
    if (private_params.s_b.size() != c.w) return platform::fail("s_b must have w strips");
    const std::size_t strip_len = statement.mining_config.rounded_common_dim();
    for (const auto* side : {&private_params.s_a, &private_params.s_b}) {
        for (const auto& strip : *side) {
            if (strip.size() != strip_len) {
                return platform::failf("strips has length={} but should be {}", strip.size(), strip_len);
            }
        }
    }
    if (private_params.external_msgs.size() != compiled.msg_locations.size()) {
        return platform::failf("external_msgs length mismatch expected={}, found={}", compiled.msg_locations.size(),
                               private_params.external_msgs.size());
    }
    if (private_params.external_cvs.size() != compiled.cv_locations.size()) {
        return platform::failf("external_cvs length mismatch expected={}, found={}", compiled.cv_locations.size(),
                               private_params.external_cvs.size());
    }
    return {};
}

}  // namespace

platform::Result<ProofJob> prepare_job(proof::PublicProofParams statement, proof::PrivateProofParams private_params) {
    // The statement rules come first: compilation relies on them (a rank of
    // 0, for one, would divide by zero), and a proof of a statement that
    // breaks them could never verify.
    TRY(sanity_checks::public_params_sanity_check(statement));
    proof_utils::CompiledStatement compiled = statement.compile();
    TRY(check_private_shape(statement, compiled, private_params));
    const std::size_t degree_bits = TRY(lumra_circuit::stark_degree_bits(compiled.compiled));
    const LumraCircuitParams params = LumraCircuitParams::for_prover(degree_bits);
    // The verifier's limits, before any proving work: a job it would refuse
    // is not worth a proof.
    TRY(params.sanity_check(compiled.compiled));
    return ProofJob{std::move(statement), std::move(private_params), std::move(compiled), params};
}

platform::Result<ProofJob> prepare_plain_proof(const proof::IncompleteBlockHeader& header,
                                               const plain_proof::PlainProof& plain_proof, bool check_private) {
    auto [statement, private_params] = TRY(plain_proof::parse_plain_proof(header, plain_proof));
    if (check_private) TRY(statement.sanity_check_private_params(private_params));
    return prepare_job(std::move(statement), std::move(private_params));
}

platform::Result<ProofJob> prepare_warmup(const proof::MiningConfiguration& config) {
    proof::PublicProofParams statement;
    statement.hash_a.fill(0x01);
    statement.hash_b.fill(0x02);
    statement.hash_jackpot.fill(0x03);
    statement.header.version = 0;
    statement.header.prev_block.fill(0);
    statement.header.merkle_root.fill(0);
    statement.header.timestamp = 0;
    statement.header.nbits = 0x207FFFFF;
    statement.m = one_past_largest_index(config.rows_pattern);
    statement.n = one_past_largest_index(config.cols_pattern);
    statement.t_rows = 0;
    statement.t_cols = 0;
    statement.mining_config = config;
    // The dummy Merkle data compiles the statement, which needs the rules.
    TRY(sanity_checks::public_params_sanity_check(statement));

    proof::PrivateProofParams private_params;
    const std::size_t strip_len = config.rounded_common_dim();
    private_params.s_a.assign(config.hash_tile_h(), std::vector<std::uint8_t>(strip_len, 0));
    private_params.s_b.assign(config.hash_tile_w(), std::vector<std::uint8_t>(strip_len, 0));
    private_params = TRY(statement.fill_dummy_merkle_proof(std::move(private_params)));
    return prepare_job(std::move(statement), std::move(private_params));
}

platform::Result<proof::ZKProof> prove_job(ProofJob& job, CircuitCache& cache) {
    const auto stark = TRY(circuit::lumra_stark::new_lumra_stark(std::move(job.compiled)));
    auto trace = TRY(circuit::lumra_trace::generate_trace(stark, job.statement, std::move(job.private_params)));

    // The statement's jackpot hash becomes the one the trace computed
    // (public inputs 32..39, one little-endian u32 word each).
    for (std::size_t j = 0; j < 8; ++j) {
        const auto word = static_cast<std::uint32_t>(trace.public_inputs[32 + j].canonical());
        for (std::size_t b = 0; b < 4; ++b) job.statement.hash_jackpot[4 * j + b] = static_cast<std::uint8_t>(word >> (8 * b));
    }

    TRY(lumra_circuit::LumraRecursion::compile_circuits(job.params, cache, true));
    lumra_circuit::ProverInput input;
    input.rows = std::move(trace.rows);
    input.public_inputs = trace.public_inputs;
    input.public_data_commitment = job.statement.public_data_commitment(job.params);
    auto proof = TRY(lumra_circuit::LumraRecursion::prove(job.params, cache, std::move(input)));
    return proof::ZKProof{std::move(proof)};
}

platform::Result<proof::ZKProof> prove_block(proof::PublicProofParams& statement, proof::PrivateProofParams private_params,
                                             CircuitCache& cache) {
    ProofJob job = TRY(prepare_job(statement, std::move(private_params)));
    auto proof = TRY(prove_job(job, cache));
    statement = std::move(job.statement);
    return proof;
}

platform::Result<std::pair<std::vector<std::uint8_t>, PublicData>> zk_prove_plain_proof(
    const proof::IncompleteBlockHeader& header, const plain_proof::PlainProof& plain_proof, CircuitCache& cache,
    bool check_private) {
    ProofJob job = TRY(prepare_plain_proof(header, plain_proof, check_private));
    const auto proof = TRY(prove_job(job, cache));
    return std::pair{proof.to_bytes(), job.statement.to_bytes()};
}

platform::Status warmup_prove(const proof::MiningConfiguration& config, CircuitCache& cache) {
    ProofJob job = TRY(prepare_warmup(config));
    TRY(prove_job(job, cache));
    return {};
}

}  // namespace holvex::v1::api::prove
