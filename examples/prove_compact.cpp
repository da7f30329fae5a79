// Builds a small circuit (one Poseidon sponge and some arithmetic over
// private inputs, one public output), proves it in the zero-knowledge
// BLAKE3 configuration, writes the compact proof bytes, reads them back and
// verifies them with the circuit's constants-and-sigmas polynomials, then
// shows that a copy with one flipped byte is rejected.
//
// Exit status 0 when the honest proof verifies and the corrupted one does not.
#include <cstdio>

#include "platform/pool.hpp"
#include "trovek/plonk/build.hpp"
#include "trovek/plonk/circuit_builder.hpp"
#include "trovek/plonk/prover.hpp"
#include "trovek/plonk/serialization.hpp"

int main() {
    using namespace trovek;
    using C = plonk::config::Blake3GoldilocksConfig;
    using F = field::GoldilocksField;
    using plonk::proof::CompactProofWithPublicInputs;

    platform::pool::init(0);
    plonk::circuit_builder::CircuitBuilder b(plonk::circuit_data::CircuitConfig::recursion_circuit_2());
    iop::witness::PartialWitness inputs;
    const auto xs = b.add_virtual_targets(4);
    for (std::size_t i = 0; i < xs.size(); ++i) (void)inputs.set_target(xs[i], F(10 + i));
    const auto h = b.hash_n_to_m_no_pad(xs, 4);
    const auto out = b.add(b.mul(h[0], xs[1]), h[1]);
    b.register_public_input(out);
    auto data = plonk::build::build<C>(std::move(b));
    std::printf("circuit: 2^%llu rows\n", static_cast<unsigned long long>(data.common.degree_bits()));

    util::timing::TimingTree timing;
    auto proof = plonk::prover::prove_maybe_warmup<C>(data.prover_only, data.common, std::move(inputs), timing);
    if (!proof) {
        std::printf("proving failed: %s\n", proof.error().full_chain().c_str());
        return 1;
    }
    const CompactProofWithPublicInputs compact{proof->proof, proof->public_inputs};
    const auto bytes = compact.to_proof_bytes();
    std::printf("compact proof: %zu bytes (formula: %zu)\n", bytes.size(),
                plonk::serialization::compact_proof_len(data.common));

    const auto& polys = data.prover_only.constants_sigmas_batch.polynomials;
    auto check = [&](const std::vector<std::uint8_t>& b) -> platform::Status {
        auto read = TRY(CompactProofWithPublicInputs::from_bytes(b, proof->public_inputs, data.common));
        return std::move(read).verify(data.verifier_only, data.common, polys);
    };
    const auto honest = check(bytes);
    std::printf("honest proof: %s\n", honest ? "verified" : honest.error().message().c_str());

    auto corrupted = bytes;
    corrupted[bytes.size() / 2] ^= 0x40;
    const auto bad = check(corrupted);
    std::printf("corrupted proof: %s\n", bad ? "verified (unexpected)" : ("rejected: " + bad.error().message()).c_str());
    return honest && !bad ? 0 : 1;
}
