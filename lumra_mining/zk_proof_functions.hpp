// The bodies of the zero-knowledge proof functions, shared by the
// version-specific functions and the certificate-version dispatchers.
#pragma once

#include <pybind11/pybind11.h>

#include "holvex/api/block_header.hpp"
#include "holvex/ffi/plain_proof.hpp"
#include "lumra_mining/zk_proof.hpp"
#include "platform/error.hpp"

namespace lumra_mining {

namespace py = pybind11;

// (True, "Verified") or (False, "Rejected: {message}").
py::object zk_verdict(const platform::Status& status);

// generate_proof_v2 / _v3: a new ZKProof, or RuntimeError "Prove failed: ...".
py::object generate_proof_impl(const holvex::api::proof::IncompleteBlockHeader& header,
                               const holvex::ffi::plain_proof::PlainProof& plain, bool salted);

// verify_proof_v2 / _v3: ValueError for an inadmissible public-data length,
// RuntimeError "Deserialize failed: ..." for undecodable bytes, else a verdict.
py::object verify_proof_impl(const holvex::api::proof::IncompleteBlockHeader& header, const PyProof& proof,
                             bool salted);

}  // namespace lumra_mining
