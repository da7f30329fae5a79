// Registration of the module's functions, one function per Python function
// (called in the module's function order by registration.cpp).
#pragma once

#include <pybind11/pybind11.h>

namespace lumra_mining {

namespace py = pybind11;

// Each declaration adds one Python function to m. mine and mine_moe share one signature and differ
// only in the engine they call. check_cert_version_eligible returns None or raises ValueError.
void register_mine(py::module_& m);
void register_mine_moe(py::module_& m);
void register_penalized_target_bound(py::module_& m);
void register_pad_to_chunk_boundary(py::module_& m);
void register_check_cert_version_eligible(py::module_& m);

// Registered by the module body's sixth step, together with the general functions.
void register_generate_proof_v2(py::module_& m);
void register_verify_proof_v2(py::module_& m);
void register_clear_circuit_cache_v2(py::module_& m);
void register_warmup_prove_v2(py::module_& m);
void register_generate_proof_v3(py::module_& m);
void register_verify_proof_v3(py::module_& m);

void register_generate_proof_v1(py::module_& m);
void register_verify_proof_v1(py::module_& m);
void register_verify_plain_proof_v1(py::module_& m);
void register_warmup_prove_v1(py::module_& m);
void register_clear_v1_circuit_cache(py::module_& m);
void register_verify_plain_proof_v2(py::module_& m);
void register_verify_plain_proof_v3(py::module_& m);
void register_generate_proof_for_cert_version(py::module_& m);
void register_verify_proof_for_cert_version(py::module_& m);
void register_verify_plain_proof_for_cert_version(py::module_& m);

}  // namespace lumra_mining
