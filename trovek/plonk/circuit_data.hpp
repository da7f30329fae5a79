// A built circuit: the shape prover and verifier share (CommonCircuitData),
// what only the prover needs (ProverOnlyCircuitData) and what a verifier
// needs besides the common part (VerifierOnlyCircuitData: the constants and
// sigmas cap and the circuit digest). The build pipeline is the only
// producer; nothing serialises these records.
//
// CommonCircuitData also fixes the proof's shape: how many polynomials each
// committed oracle holds, which are opened at zeta and at g * zeta, and how
// the quotient is split into chunks (more chunks under zero knowledge, whose
// chunks must leave room for the FRI blinding). Prover, native verifier and
// in-circuit verifier all derive the shape from here.
//
// Records own their lists; gate references and lookup tables are shared
// read-only with copies.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "trovek/field/fft.hpp"
#include "trovek/field/goldilocks_field.hpp"
#include "trovek/field/quadratic_extension.hpp"
#include "trovek/fri/config.hpp"
#include "trovek/fri/oracle.hpp"
#include "trovek/fri/structure.hpp"
#include "trovek/gates/gate.hpp"
#include "trovek/gates/lut.hpp"
#include "trovek/gates/selectors.hpp"
#include "trovek/hash/merkle_tree.hpp"
#include "trovek/iop/generator.hpp"
#include "trovek/iop/target.hpp"
#include "trovek/plonk/circuit_config.hpp"
#include "trovek/plonk/config.hpp"

namespace trovek::plonk::circuit_data {

using field::GoldilocksField;
using field::QuadraticExtension;
using gates::gate::GateRef;
using gates::lut::LutRef;
using gates::selectors::LookupWire;
using gates::selectors::SelectorsInfo;
using iop::target::Target;

// Oracle indices of a PLONK proof's commitments.
inline constexpr std::size_t CONSTANTS_SIGMAS = 0;
inline constexpr std::size_t WIRES = 1;
inline constexpr std::size_t ZS_PARTIAL_PRODUCTS = 2;
inline constexpr std::size_t QUOTIENT = 3;

// A half-open range of polynomial indices.
struct PolyRange {
    std::size_t start = 0;
    std::size_t end = 0;
    std::size_t size() const { return end - start; }
    friend bool operator==(const PolyRange&, const PolyRange&) = default;
};

struct CommonCircuitData {
    CircuitConfig config;
    fri::FriParams fri_params;
    std::vector<GateRef> gates;
    SelectorsInfo selectors_info;
    std::size_t quotient_degree_factor = 0;
    std::size_t num_gate_constraints = 0;
    std::size_t num_constants = 0;
    std::size_t num_public_inputs = 0;
    std::vector<GoldilocksField> k_is;
    std::size_t num_partial_products = 0;
    std::size_t num_lookup_polys = 0;
    std::size_t num_lookup_selectors = 0;
    std::vector<LutRef> luts;

    std::size_t degree_bits() const { return fri_params.degree_bits; }
    std::size_t degree() const { return std::size_t{1} << fri_params.degree_bits; }

    // Quotient chunks per challenge: quotient_degree_factor, or under zero
    // knowledge ceil(qdf n / chunk_deg) with chunk_deg = n - (4 (final_poly_len
    // + num_query_rounds sum(2^a - 1)) + 4); a chunk_deg of 0 or less panics
    // with "assertion failed: chunk_deg > 0".
    std::size_t num_quotient_chunks() const;
    std::size_t num_quotient_polys() const { return config.num_challenges * num_quotient_chunks(); }
    // The masking polynomial's index range in the quotient oracle (empty
    // without zero knowledge).
    PolyRange random_range() const;

    std::vector<fri::structure::FriOracleInfo> fri_oracles() const;
    std::vector<fri::structure::FriPolynomialInfo> fri_all_polys() const;
    std::vector<fri::structure::FriPolynomialInfo> fri_next_batch_polys() const;
    // Batches (zeta, all polynomials) and (g zeta, Z and lookup polynomials).
    fri::structure::FriInstanceInfo get_fri_instance(QuadraticExtension zeta) const;

    // Field by field; gates by id text, k_is canonically, tables by content.
    friend bool operator==(const CommonCircuitData& a, const CommonCircuitData& b);

    // "CommonCircuitData { config: .., ..., luts: .. }".
    std::string debug() const;
};

template <config::PlonkConfig C>
struct ProverOnlyCircuitData {
    using Hash = typename C::Hasher::Hash;

    std::vector<iop::generator::WitnessGeneratorRef> generators;
    iop::generator::WatchIndex generators_by_watch;
    fri::oracle::PolynomialBatch<C> constants_sigmas_batch;
    std::vector<std::vector<GoldilocksField>> sigma_rows;
    std::vector<GoldilocksField> subgroup_points;
    std::vector<Target> public_input_targets;
    std::vector<std::size_t> representative_map;
    std::vector<LookupWire> lookup_wires;
    std::vector<std::vector<std::pair<Target, Target>>> lookup_pairs;
    // Filled by the first proof (the recorded generator schedule).
    iop::generator::Schedule generator_schedule;
    std::optional<field::FftRootTable<GoldilocksField>> fft_root_table;
    Hash circuit_digest{};
};

template <config::PlonkConfig C>
struct VerifierOnlyCircuitData {
    using Hash = typename C::Hasher::Hash;

    hash::merkle_tree::MerkleCap<typename C::Hasher> constants_sigmas_cap;
    Hash circuit_digest{};
    friend bool operator==(const VerifierOnlyCircuitData&, const VerifierOnlyCircuitData&) = default;
};

template <config::PlonkConfig C>
struct VerifierCircuitData {
    VerifierOnlyCircuitData<C> verifier_only;
    CommonCircuitData common;
};

template <config::PlonkConfig C>
struct CircuitData {
    ProverOnlyCircuitData<C> prover_only;
    VerifierOnlyCircuitData<C> verifier_only;
    CommonCircuitData common;

    VerifierCircuitData<C> verifier_data() const { return VerifierCircuitData<C>{verifier_only, common}; }
};

}  // namespace trovek::plonk::circuit_data
