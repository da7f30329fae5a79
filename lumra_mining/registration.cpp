/*
 * Adds the module's size constants, classes and functions in a fixed order, one group per exported
 * function. The class group registers the Merkle types before the proof records that hold them,
 * and the trailing numbers on the function registrations run from 1 to 21 across the three
 * function groups, giving each function's place in the whole sequence.
 */
#include "lumra_mining/registration.hpp"

#include "holvex/api/public_params.hpp"
#include "holvex/api/sanity_checks.hpp"
#include "lumra_blake3/common.hpp"
#include "lumra_mining/classes.hpp"
#include "lumra_mining/functions.hpp"

// The order of everything the module registers.

namespace lumra_mining {

namespace {

// add_constant wraps the value in a Python int and adds it with PyModule_AddObjectRef, which takes
// its own reference, so the local int still drops its reference on return. A negative result means
// a Python error is already set, and it is raised as error_already_set.
void add_constant(py::module_& m, const char* name, std::size_t value) {
    py::int_ object(value);
    if (PyModule_AddObjectRef(m.ptr(), name, object.ptr()) < 0) throw py::error_already_set();
}

}  // namespace

void add_size_constants(py::module_& m) {
    // The Merkle leaf size exported to Python is the BLAKE3 chunk length.
    add_constant(m, "MERKLE_LEAF_SIZE", lumra_blake3::CHUNK_LEN);
    using holvex::api::proof::PublicProofParams;
    add_constant(m, "PUBLICDATA_SIZE", PublicProofParams::CORE_WIRE_SIZE);
    add_constant(m, "MIN_MOE_PUBLICDATA_SIZE", PublicProofParams::MIN_MOE_WIRE_SIZE);
    add_constant(m, "PUBLICDATA_MAX_SIZE", PublicProofParams::MAX_WIRE_SIZE);
    add_constant(m, "PENALTY_BASE_RANK", holvex::api::sanity_checks::PENALTY_BASE_RANK);
}

void register_classes(py::module_& m) {
    register_merkle_tree(m);
    register_merkle_proof(m);
    register_periodic_pattern(m);
    register_incomplete_block_header(m);
    register_mining_configuration(m);
    register_moe_config(m);
    register_mma_type(m);
    register_matrix_merkle_proof(m);
    register_plain_proof(m);
    register_moe_proof_params(m);
    register_zk_proof(m);
}

void register_general_and_v2_v3_functions(py::module_& m) {
    register_mine(m);                    // 1
    register_mine_moe(m);                // 2
    register_penalized_target_bound(m);  // 3
    register_pad_to_chunk_boundary(m);   // 4
    register_generate_proof_v2(m);       // 5
    register_verify_proof_v2(m);         // 6
    register_verify_plain_proof_v2(m);   // 7
    register_clear_circuit_cache_v2(m);  // 8
    register_warmup_prove_v2(m);         // 9
    register_generate_proof_v3(m);       // 10
    register_verify_proof_v3(m);         // 11
    register_verify_plain_proof_v3(m);   // 12
}

void register_v1_functions(py::module_& m) {
    register_generate_proof_v1(m);       // 13
    register_verify_proof_v1(m);         // 14
    register_verify_plain_proof_v1(m);   // 15
    register_warmup_prove_v1(m);         // 16
    register_clear_v1_circuit_cache(m);  // 17
}

void register_cert_version_functions(py::module_& m) {
    register_check_cert_version_eligible(m);          // 18
    register_generate_proof_for_cert_version(m);      // 19
    register_verify_proof_for_cert_version(m);        // 20
    register_verify_plain_proof_for_cert_version(m);  // 21
}

}  // namespace lumra_mining
