// The proving side of the proof API, in the order of its steps: parse and
// check, build the job's STARK, generate the trace, take the jackpot hash the
// trace computed, make sure both recursion circuits are cached, prove.
#include "holvex/api/prove/prove.hpp"

#include <algorithm>
#include <limits>

#include "holvex/api/sanity_checks.hpp"
#include "holvex/circuit/lumra_circuit.hpp"
#include "holvex/circuit/lumra_circuit_params.hpp"
#include "holvex/circuit/lumra_stark.hpp"
#include "holvex/circuit/lumra_trace.hpp"
#include "holvex/ffi/plain_proof_parse.hpp"
#include "platform/panic.hpp"

namespace holvex::api::prove {

using circuit::lumra_circuit::LumraCircuitParams;
using circuit::lumra_circuit::LumraRecursion;
using trovek::field::GoldilocksField;

namespace {

constexpr std::uint32_t kWarmupNbits = 0x207fffff;

// The parsing of a plain proof yields exactly h A strips and w B strips of
// k - k mod r bytes each; anything else is a fault of this code, not input.
void check_strips(const proof::MiningConfiguration& config, const proof::PrivateProofParams& priv) {
    if (priv.s_a.size() != config.hash_tile_h()) platform::panic("s_a must have h strips");
    if (priv.s_b.size() != config.hash_tile_w()) platform::panic("s_b must have w strips");
    const std::size_t expected = config.rounded_common_dim();
    for (const auto* strips : {&priv.s_a, &priv.s_b}) {
        for (const auto& strip : *strips) {
            if (strip.size() != expected) {
                platform::panicf("strips has length={} but should be {}", strip.size(), expected);
            }
        }
    }
}

// The 32 bytes of the trace's jackpot hash: public inputs 40..47, each cut to
// its low 32 bits, little-endian.
proof::Bytes32 jackpot_hash_of(const circuit::lumra_trace::PublicInputs& public_inputs) {
    proof::Bytes32 hash{};
    for (std::size_t j = 0; j < 8; ++j) {
        const auto word = static_cast<std::uint32_t>(public_inputs[40 + j].canonical());
        for (std::size_t b = 0; b < 4; ++b) hash[4 * j + b] = static_cast<std::uint8_t>(word >> (8 * b));
    }
    return hash;
}

// prove_block with the jackpot test optional: a warm-up proves a dummy
// statement whose hash means nothing.
platform::Result<proof::ZKProof> prove_block_impl(proof::PublicProofParams& params, proof::PrivateProofParams priv,
                                                  CircuitCache& cache, bool check_jackpot) {
    // 1. The job's STARK description (compiled statement and row program).
    circuit::lumra_stark::LumraStark stark;
    stark.config = TRY(circuit::lumra_stark::LumraStarkConfig::create(params));
    const auto& compiled = stark.config->compiled;

    // 2. Recursion parameters, within what the verifier circuits support.
    const auto circuit_params = LumraCircuitParams::defaults(TRY(circuit::lumra_program::degree_bits(compiled)));
    TRY(circuit_params.sanity_check(compiled));

    // 3. The witness has the tile's shape.
    check_strips(params.mining_config, priv);

    // 4. Trace and public inputs; the lookups are needed only for the trace.
    auto trace = [&] {
        const auto lookups = stark.lookups();
        return circuit::lumra_trace::generate_trace(stark.chips.initial_accumulators, *stark.config, lookups, params,
                                                    std::move(priv));
    }();
    if (!trace) return std::unexpected(std::move(trace).error());

    // 5. The proof carries the jackpot hash the trace computed. A hash that
    // misses the targets would give a proof that every verifier rejects:
    // stop here, before the expensive stages, with the verifier's message.
    params.hash_jackpot = jackpot_hash_of(trace->public_inputs);
    if (check_jackpot) {
        TRY(sanity_checks::check_jackpot_against_nbits(params, false, 0));
        TRY(sanity_checks::check_rank_penalty(params.mining_config, params.hash_jackpot, params.header.nbits));
    }

    // 6. Both recursion circuits, prover side.
    TRY(LumraRecursion::compile_circuits(circuit_params, cache, true));

    // 7. The commitment to header, public data and stage parameters.
    const auto commitment = TRY(params.public_data_commitment(circuit_params));

    // 8. STARK, circuit 1, circuit 2.
    const std::vector<GoldilocksField> public_inputs(trace->public_inputs.begin(), trace->public_inputs.end());
    return LumraRecursion::prove(circuit_params, cache, std::move(trace->rows), public_inputs, commitment);
}

// The largest index of a pattern plus one, as the warm-up's matrix size.
// Patterns too large to list get 0, which the statement checks refuse.
std::uint32_t extent(const proof::PeriodicPattern& pattern) {
    constexpr unsigned __int128 kListable = 256;
    if (pattern.index_count() == 0 || pattern.index_count() > kListable) return 0;
    const auto list = pattern.to_list();
    const std::uint64_t max = *std::max_element(list.begin(), list.end());
    return max >= std::numeric_limits<std::uint32_t>::max() ? 0 : static_cast<std::uint32_t>(max + 1);
}

}  // namespace

platform::Result<ProofData> zk_prove_plain_proof(const proof::IncompleteBlockHeader& header,
                                                 const ffi::plain_proof::PlainProof& plain, CircuitCache& cache,
                                                 bool check_private, bool salted) {
    // 1-3. Parse and check.
    auto [params, priv] = TRY(ffi::plain_proof::PlainProof::parse_proof(plain, header, salted));
    TRY(sanity_checks::public_params_sanity_check(params));
    if (check_private) TRY(params.sanity_check_private_params(priv));
    // 4.
    const auto zk = TRY(prove_block(params, std::move(priv), cache));
    // 5.
    ProofData out;
    out.public_data = TRY(params.to_wire_bytes());
    out.proof_data = zk.to_bytes();
    return out;
}

platform::Result<proof::ZKProof> prove_block(proof::PublicProofParams& params, proof::PrivateProofParams priv,
                                             CircuitCache& cache) {
    return prove_block_impl(params, std::move(priv), cache, true);
}

platform::Result<std::pair<proof::PublicProofParams, proof::PrivateProofParams>> warmup_statement(
    const proof::MiningConfiguration& config) {
    // The dummy statement: the configuration over the smallest matrices that
    // hold its tile at offset 0, under the easiest target.
    proof::PublicProofParams params;
    params.header.nbits = kWarmupNbits;
    params.mining_config = config;
    params.hash_a.fill(0x01);
    params.hash_b.fill(0x02);
    params.hash_jackpot.fill(0x03);
    params.m = extent(config.rows_pattern);
    params.n = extent(config.cols_pattern);

    // The configuration must be one that a real statement could carry, and
    // its STARK must fit the verifier circuits.
    TRY(sanity_checks::public_params_sanity_check(params));
    const auto compiled = params.compile();
    const auto circuit_params = LumraCircuitParams::defaults(TRY(circuit::lumra_program::degree_bits(compiled)));
    TRY(circuit_params.sanity_check(compiled));

    // Zero strips of the tile's shape; the program's own commitments of them
    // become hash A and hash B.
    proof::PrivateProofParams priv;
    const std::vector<std::uint8_t> strip(config.rounded_common_dim(), 0);
    priv.s_a.assign(config.hash_tile_h(), strip);
    priv.s_b.assign(config.hash_tile_w(), strip);
    priv = TRY(params.fill_dummy_merkle_proof(std::move(priv)));
    return std::pair{std::move(params), std::move(priv)};
}

platform::Status prove_warmup_statement(proof::PublicProofParams params, proof::PrivateProofParams priv,
                                        CircuitCache& cache) {
    TRY(prove_block_impl(params, std::move(priv), cache, false));
    return {};
}

platform::Status warmup_prove(const proof::MiningConfiguration& config, CircuitCache& cache) {
    auto [params, priv] = TRY(warmup_statement(config));
    return prove_warmup_statement(std::move(params), std::move(priv), cache);
}

}  // namespace holvex::api::prove
