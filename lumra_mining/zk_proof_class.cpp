// Python class ZKProof. The constructor checks only the length of
// public_data; proof functions build objects directly from the prover's output.
#include <fmt/format.h>

#include "holvex/api/public_params.hpp"
#include "lumra_mining/class_support.hpp"
#include "lumra_mining/classes.hpp"
#include "lumra_mining/errors.hpp"
#include "lumra_mining/python_values.hpp"
#include "lumra_mining/zk_proof.hpp"

namespace lumra_mining {

using holvex::api::proof::PublicProofParams;

// Registers ZKProof with a constructor taking two byte strings and two read-only properties that
// return the stored vectors as Python bytes.
void register_zk_proof(py::module_& m) {
    PyClass<PyProof>(m, "ZKProof", "(public_data, proof_data)", nullptr)
        .init("(public_data, proof_data)",
              [](const BoundArguments& args) {
                  PyProof p;
                  // Both arguments are converted in order before any check, so a conversion error
                  // comes ahead of a length error.
                  p.public_data = args.get(0, convert::byte_vector);
                  p.proof_data = args.get(1, convert::byte_vector);
                  // Only the length of public_data is checked, with the same rule
                  // verify_proof_impl applies; proof_data may be any length, and neither field is
                  // decoded until verification.
                  if (!PublicProofParams::is_valid_wire_size(p.public_data.size())) {
                      // The message names both admissible forms: the fixed core size and the
                      // inclusive mixture-of-experts range.
                      throw value_err(fmt::format("public_data length must be {} bytes (non-MoE) or {}..={} (MoE)",
                                                  PublicProofParams::CORE_WIRE_SIZE,
                                                  PublicProofParams::MIN_MOE_WIRE_SIZE,
                                                  PublicProofParams::MAX_WIRE_SIZE));
                  }
                  return p;
              })
        .readonly("public_data", [](const PyProof& p) -> py::object { return to_bytes(p.public_data); })
        .readonly("proof_data", [](const PyProof& p) -> py::object { return to_bytes(p.proof_data); });
}

}  // namespace lumra_mining
