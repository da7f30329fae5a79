// Proof bytes of a recursion circuit from a peer: the first input byte picks
// the form, the rest is the proof.
//   even: compact bytes of the zero-knowledge BLAKE3 circuit, read with its
//         shape and the expected public inputs, verified with its
//         constants-and-sigmas polynomials (the final proof's path);
//   odd:  full bytes of the Poseidon circuit without zero knowledge, read
//         with its shape and verified against its verifier data.
// Whatever the reader accepts must write back to the same bytes; a wrong
// proof must be an error value.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "fuzz/fuzz_circuits.hpp"
#include "platform/pool.hpp"
#include "trovek/plonk/proof.hpp"
#include "trovek/plonk/serialization.hpp"
#include "trovek/plonk/verifier.hpp"

namespace {

using trovek::plonk::config::Blake3GoldilocksConfig;
using trovek::plonk::config::PoseidonGoldilocksConfig;
using trovek::plonk::proof::CompactProofWithPublicInputs;

void require(bool condition) {
    if (!condition) __builtin_trap();
}

// What a verifier of the circuit keeps: its shape, verifier data, the
// constants-and-sigmas polynomials and the expected public inputs. The
// prover's data (its low-degree extensions above all) is dropped.
template <class C>
struct CircuitVerifier {
    trovek::plonk::circuit_data::CommonCircuitData common;
    trovek::plonk::circuit_data::VerifierOnlyCircuitData<C> verifier_only;
    std::vector<trovek::field::PolynomialCoeffs<trovek::field::GoldilocksField>> polynomials;
    std::vector<trovek::field::GoldilocksField> public_inputs;

    explicit CircuitVerifier(lumra_fuzz::FuzzCircuit<C> c)
        : common(std::move(c.data.common)),
          verifier_only(std::move(c.data.verifier_only)),
          polynomials(std::move(c.data.prover_only.constants_sigmas_batch.polynomials)),
          public_inputs(std::move(c.public_inputs)) {}
};

// Built once, by LLVMFuzzerInitialize after the pool is sized.
const CircuitVerifier<Blake3GoldilocksConfig>& zk_circuit() {
    static const CircuitVerifier<Blake3GoldilocksConfig> circuit(lumra_fuzz::zk_blake3_circuit());
    return circuit;
}

const CircuitVerifier<PoseidonGoldilocksConfig>& plain_circuit() {
    static const CircuitVerifier<PoseidonGoldilocksConfig> circuit(lumra_fuzz::poseidon_circuit());
    return circuit;
}

void compact_proof(std::span<const std::uint8_t> bytes) {
    const auto& c = zk_circuit();
    auto read = CompactProofWithPublicInputs::from_bytes(bytes, c.public_inputs, c.common);
    if (!read) return;
    const auto written = read->to_proof_bytes();
    require(std::equal(written.begin(), written.end(), bytes.begin(), bytes.end()));
    (void)std::move(*read).verify(c.verifier_only, c.common,
                                  c.polynomials);
}

void full_proof(std::span<const std::uint8_t> bytes) {
    using C = PoseidonGoldilocksConfig;
    const auto& c = plain_circuit();
    trovek::plonk::serialization::Buffer buffer(bytes);
    auto read = buffer.read_proof<C>(c.common, {});
    if (!read || buffer.remaining() != 0) return;
    std::vector<std::uint8_t> written;
    trovek::plonk::serialization::write_proof<C>(written, *read, {});
    require(std::equal(written.begin(), written.end(), bytes.begin(), bytes.end()));
    (void)trovek::plonk::verifier::verify_proof<C>({std::move(*read), c.public_inputs}, c.verifier_only,
                                                   c.common);
}

}  // namespace

// One pool worker: the caller's thread runs every task, so a run is
// reproducible from its input alone. The circuits are built here, so that
// their cost is not charged to the first input.
extern "C" int LLVMFuzzerInitialize(int*, char***) {
    platform::pool::init(1);
    (void)zk_circuit();
    (void)plain_circuit();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    const std::span<const std::uint8_t> proof(data + 1, size - 1);
    if (data[0] % 2 == 0) {
        compact_proof(proof);
    } else {
        full_proof(proof);
    }
    return 0;
}
