// Record arguments of the module's functions: an instance of the record's
// class, copied at call time ("'<type>' object cannot be converted to
// '<class>'" otherwise).
#pragma once

#include <pybind11/pybind11.h>

#include "holvex/api/block_header.hpp"
#include "holvex/api/mining_configuration.hpp"
#include "holvex/ffi/plain_proof.hpp"
#include "lumra_mining/arguments.hpp"

namespace lumra_mining {

inline holvex::api::proof::IncompleteBlockHeader block_header_arg(py::handle v) {
    return convert::instance<holvex::api::proof::IncompleteBlockHeader>(v, "IncompleteBlockHeader");
}

inline holvex::api::proof::MiningConfiguration mining_config_arg(py::handle v) {
    return convert::instance<holvex::api::proof::MiningConfiguration>(v, "MiningConfiguration");
}

inline holvex::ffi::plain_proof::PlainProof plain_proof_arg(py::handle v) {
    return convert::instance<holvex::ffi::plain_proof::PlainProof>(v, "PlainProof");
}

}  // namespace lumra_mining
