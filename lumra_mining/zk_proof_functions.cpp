// Zero-knowledge proof functions of proof versions 2 and 3 (version 3: the
// salted commitment seeds, same circuits and cache): generate, verify,
// warm up, clear.
//
// Argument conversion, the public-data size check and decoding happen before
// CIRCUIT_CACHE is taken; the engine call runs under it (circuit_caches.hpp);
// Python results are built after it is released. A proof that fails to
// verify is a verdict (False, "Rejected: ..."), never an exception.
#include <cstdint>
#include <utility>

#include <fmt/format.h>

#include "holvex/api/prove/prove.hpp"
#include "holvex/api/public_params.hpp"
#include "holvex/api/verify/verify_block.hpp"
#include "holvex/api/zk_proof.hpp"
#include "lumra_mining/circuit_caches.hpp"
#include "lumra_mining/class_support.hpp"
#include "lumra_mining/errors.hpp"
#include "lumra_mining/functions.hpp"
#include "lumra_mining/python_values.hpp"
#include "lumra_mining/record_arguments.hpp"
#include "lumra_mining/zk_proof.hpp"
#include "lumra_mining/zk_proof_functions.hpp"
#include "platform/panic.hpp"

namespace lumra_mining {

using holvex::api::proof::IncompleteBlockHeader;
using holvex::api::proof::PublicProofParams;
using holvex::circuit::circuit_utils::CircuitCache;
using holvex::ffi::plain_proof::CertificateVersion;
using holvex::ffi::plain_proof::PlainProof;

namespace {

constexpr const char* kVerified = "Verified";

}  // namespace

// Only the outermost error message goes into the text, so causes added through with_context do not
// appear in the verdict.
py::object zk_verdict(const platform::Status& status) {
    if (!status) return py::make_tuple(false, fmt::format("Rejected: {}", status.error().message()));
    return py::make_tuple(true, kVerified);
}

// Shared by versions 2 and 3; salted alone selects the seed derivation. The circuit cache is held
// only for the prover call, and a failure is raised after the lock is released.
py::object generate_proof_impl(const IncompleteBlockHeader& header, const PlainProof& plain, bool salted) {
    auto result = with_circuit_cache([&](CircuitCache& cache) {
        return holvex::api::prove::zk_prove_plain_proof(header, plain, cache, true, salted);
    });
    if (!result) throw py_err("Prove failed", result.error());
    // The prover's two byte strings are moved from its result into the new ZKProof.
    return new_object(PyProof{std::move(result->public_data), std::move(result->proof_data)});
}

py::object verify_proof_impl(const IncompleteBlockHeader& header, const PyProof& proof, bool salted) {
    // Checked here as well as in the ZKProof constructor, because objects made by the generate
    // functions come straight from the prover; an inadmissible length raises ValueError before
    // decoding or locking.
    if (!PublicProofParams::is_valid_wire_size(proof.public_data.size())) {
        throw value_err(fmt::format("public_data length must be {} bytes (non-MoE) or {}..={} (MoE)",
                                    PublicProofParams::CORE_WIRE_SIZE, PublicProofParams::MIN_MOE_WIRE_SIZE,
                                    PublicProofParams::MAX_WIRE_SIZE));
    }
    // Decoding depends on the header and on salted, and runs before the cache is taken, so
    // malformed bytes raise RuntimeError without waiting on the lock.
    auto decoded = holvex::api::proof::ZKProof::deserialize(header, salted, proof.public_data, proof.proof_data);
    if (!decoded) throw py_err("Deserialize failed", decoded.error());
    // The decoded pair's two parts go to verify_block together; a failing status becomes a (False,
    // ...) verdict rather than an exception.
    const auto status = with_circuit_cache([&](CircuitCache& cache) {
        return holvex::api::verify::verify_block(decoded->first, decoded->second, cache);
    });
    return zk_verdict(status);
}

namespace {

// One closure per salt setting, so the v2 (false) and v3 (true) functions share a single body.
Body generate_body(bool salted) {
    return [salted](const BoundArguments& args) {
        // Arguments are converted in position order, header first, before any proving work starts.
        const auto header = args.get(0, block_header_arg);
        const auto plain = args.get(1, plain_proof_arg);
        return generate_proof_impl(header, plain, salted);
    };
}

Body verify_body(bool salted) {
    return [salted](const BoundArguments& args) {
        const auto header = args.get(0, block_header_arg);
        // A reference into the Python ZKProof argument, valid only while this call runs;
        // verify_proof_impl reads it without copying its bytes.
        const PyProof& proof = args.get(1, zk_proof_arg);
        return verify_proof_impl(header, proof, salted);
    };
}

}  // namespace

void register_generate_proof_v2(py::module_& m) {
    def_function(m, "generate_proof_v2", "(block_header, plain_proof)", nullptr, generate_body(false));
}

void register_verify_proof_v2(py::module_& m) {
    def_function(m, "verify_proof_v2", "(block_header, proof)", nullptr, verify_body(false));
}

void register_clear_circuit_cache_v2(py::module_& m) {
    // Clearing goes through the same cache access as proving and verifying, so it waits for any of
    // those calls in progress.
    def_function(m, "clear_circuit_cache_v2", "()", nullptr, [](const BoundArguments&) {
        with_circuit_cache([](CircuitCache& cache) { cache.clear(); });
        return py::none();
    });
}

void register_warmup_prove_v2(py::module_& m) {
    def_function(m, "warmup_prove_v2", "(mining_config)", nullptr, [](const BoundArguments& args) {
        const auto config = args.get(0, mining_config_arg);
        // The configuration is checked before the cache is taken: no
        // configuration a caller can build reaches the provers' invariants.
        auto statement = holvex::api::prove::warmup_statement(config);
        // A configuration that warmup_statement rejects raises RuntimeError without touching the
        // cache.
        if (!statement) throw py_err("Warmup prove failed", statement.error());
        const auto status = with_circuit_cache([&](CircuitCache& cache) {
            // The statement's two parts are moved into the prover; only whether this call succeeds
            // is used, and the function returns None.
            return holvex::api::prove::prove_warmup_statement(std::move(statement->first),
                                                              std::move(statement->second), cache);
        });
        if (!status) throw py_err("Warmup prove failed", status.error());
        return py::none();
    });
}

// Same body as generate_proof_v2 with salted set; the docstring is the only other difference.
void register_generate_proof_v3(py::module_& m) {
    def_function(m, "generate_proof_v3", "(block_header, plain_proof)",
                 "V3 proving: same circuits as V2, salted noise-seed derivation.", generate_body(true));
}

// Same body as verify_proof_v2 with salted set, so both decoding and verification use the salted
// derivation.
void register_verify_proof_v3(py::module_& m) {
    def_function(m, "verify_proof_v3", "(block_header, proof)",
                 "V3 (salted noise-seed) verification: same circuits and cache as V2.", verify_body(true));
}

// Certificate-version dispatchers of the zero-knowledge functions. Arguments
// are converted first; generating checks the plain proof's eligibility for
// the version, verifying only that the version exists (a zero-knowledge
// proof is judged by its verifier). Neither takes a lock before dispatching.

void register_generate_proof_for_cert_version(py::module_& m) {
    def_function(m, "generate_proof_for_cert_version", "(cert_version, block_header, plain_proof)", nullptr,
                 [](const BoundArguments& args) -> py::object {
                     const auto cert_version = args.get(0, convert::u32);
                     const auto header = args.get(1, block_header_arg);
                     const auto plain = args.get(2, plain_proof_arg);
                     // Rejects both an unknown number and a plain proof that does not qualify for
                     // that version, each as ValueError with the checker's message.
                     const auto version = holvex::ffi::plain_proof::check_cert_version_eligible(cert_version, plain);
                     if (!version) throw value_err(version.error());
                     // ZkDense routes to version 1, ZkMoe to the unsalted body and ZkV3 to the
                     // salted body of versions 2 and 3.
                     switch (*version) {
                         case CertificateVersion::ZkDense:
                             return generate_proof_v1_impl(header, plain);
                         case CertificateVersion::ZkMoe:
                             return generate_proof_impl(header, plain, false);
                         case CertificateVersion::ZkV3:
                             return generate_proof_impl(header, plain, true);
                     }
                     // Reached only if the switch matches none of its three cases.
                     platform::panic("unhandled certificate version");
                 });
}

void register_verify_proof_for_cert_version(py::module_& m) {
    def_function(m, "verify_proof_for_cert_version", "(cert_version, block_header, proof)", nullptr,
                 [](const BoundArguments& args) -> py::object {
                     const auto cert_version = args.get(0, convert::u32);
                     const auto header = args.get(1, block_header_arg);
                     const PyProof& proof = args.get(2, zk_proof_arg);
                     // Only the number is checked here: a ZKProof argument carries no plain proof
                     // to test eligibility against; the same three-way routing as generation
                     // follows.
                     const auto version = holvex::ffi::plain_proof::certificate_version_try_from(cert_version);
                     if (!version) throw value_err(version.error());
                     switch (*version) {
                         case CertificateVersion::ZkDense:
                             return verify_proof_v1_impl(header, proof);
                         case CertificateVersion::ZkMoe:
                             return verify_proof_impl(header, proof, false);
                         case CertificateVersion::ZkV3:
                             return verify_proof_impl(header, proof, true);
                     }
                     // As in generation, reached only when no case matched.
                     platform::panic("unhandled certificate version");
                 });
}

}  // namespace lumra_mining
