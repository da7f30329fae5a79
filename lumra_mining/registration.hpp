// What the module body adds, step by step (module.cpp calls these in order).
// registration.cpp fixes the order of the classes and functions within each
// step; the classes and functions themselves live in the *_classes.cpp and
// *_functions.cpp files.
#pragma once

#include <cstddef>

#include <pybind11/pybind11.h>

namespace lumra_mining {

namespace py = pybind11;

inline constexpr std::size_t kV1PublicDataSize = 164;

// MERKLE_LEAF_SIZE, PUBLICDATA_SIZE, MIN_MOE_PUBLICDATA_SIZE,
// PUBLICDATA_MAX_SIZE, PENALTY_BASE_RANK.
void add_size_constants(py::module_& m);

// MerkleTree, MerkleProof, PeriodicPattern, IncompleteBlockHeader,
// MiningConfiguration, MoEConfig, MMAType, MatrixMerkleProof, PlainProof,
// MoEProofParams, ZKProof.
void register_classes(py::module_& m);

// mine, mine_moe, penalized_target_bound, pad_to_chunk_boundary, and the
// version-2 and version-3 proof functions.
void register_general_and_v2_v3_functions(py::module_& m);

// generate_proof_v1, verify_proof_v1, verify_plain_proof_v1, warmup_prove_v1,
// clear_v1_circuit_cache.
void register_v1_functions(py::module_& m);

// check_cert_version_eligible and the three certificate-version dispatchers.
void register_cert_version_functions(py::module_& m);

}  // namespace lumra_mining
