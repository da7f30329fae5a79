// The bodies of the zero-knowledge proof functions, shared by the
// version-specific functions and the certificate-version dispatchers.
#pragma once

#include <pybind11/pybind11.h>

#include "holvex/api/block_header.hpp"
#include "lumra_mining/arguments.hpp"
#include "holvex/ffi/plain_proof.hpp"
#include "lumra_mining/zk_proof.hpp"
#include "platform/error.hpp"

namespace lumra_mining {

namespace py = pybind11;

// A ZKProof argument, read in place for the duration of the call.
inline const PyProof& zk_proof_arg(py::handle v) { return convert::instance<PyProof>(v, "ZKProof"); }

// (True, "Verified") or (False, "Rejected: {message}").
py::object zk_verdict(const platform::Status& status);

// generate_proof_v2 / _v3: a new ZKProof, or RuntimeError "Prove failed: ...".
py::object generate_proof_impl(const holvex::api::proof::IncompleteBlockHeader& header,
                               const holvex::ffi::plain_proof::PlainProof& plain, bool salted);

// verify_proof_v2 / _v3: ValueError for an inadmissible public-data length,
// RuntimeError "Deserialize failed: ..." for undecodable bytes, else a verdict.
py::object verify_proof_impl(const holvex::api::proof::IncompleteBlockHeader& header, const PyProof& proof,
                             bool salted);

// generate_proof_v1: a new ZKProof with 164 bytes of public data, or
// RuntimeError "V1 prove failed: ...".
py::object generate_proof_v1_impl(const holvex::api::proof::IncompleteBlockHeader& header,
                                  const holvex::ffi::plain_proof::PlainProof& plain);

// verify_proof_v1: ValueError unless the public data has 164 bytes,
// RuntimeError "V1 deserialize failed: ...", else a verdict.
py::object verify_proof_v1_impl(const holvex::api::proof::IncompleteBlockHeader& header, const PyProof& proof);

}  // namespace lumra_mining
