// ZKProof: proof data bytes and the joint decoder.
#include "holvex/api/zk_proof.hpp"

#include "platform/byte_io.hpp"

namespace holvex::api::proof {

// Writes the 6 stage bytes, the 16 zeta bytes and the proof bytes in the order `from_proof_data`
// reads them, so a proof of 100 bytes gives 122 bytes.
std::vector<std::uint8_t> ZKProof::to_bytes() const {
    platform::ByteWriter w(HEADER_SIZE + proof.size());
    w.raw(stage_bytes());
    w.raw(zeta_bytes);
    w.raw(proof);
    return std::move(w).take();
}

platform::Result<trovek::field::QuadraticExtension> ZKProof::zeta() const {
    const auto value = trovek::field::QuadraticExtension::from_canonical_bytes(zeta_bytes);
    // An empty result from the canonical decoder is reported as "IoError".
    if (!value) return platform::fail("IoError");
    return *value;
}

platform::Result<ZKProof> ZKProof::from_proof_data(std::span<const std::uint8_t> proof_data) {
    // Exactly 22 bytes passes and leaves the proof empty; 21 bytes fails.
    if (proof_data.size() < HEADER_SIZE) {
        return platform::failf("proof_data too short: need at least {} bytes for pow_bits/rate_bits/zeta header",
                               HEADER_SIZE);
    }
    ZKProof proof;
    proof.pow_bits_0 = proof_data[0];
    proof.pow_bits_1 = proof_data[1];
    proof.pow_bits_2 = proof_data[2];
    proof.rate_bits_0 = proof_data[3];
    proof.rate_bits_1 = proof_data[4];
    proof.rate_bits_2 = proof_data[5];
    // Bytes 6..22 fill all 16 bytes of `zeta_bytes`, so the copy matches the array's size.
    std::copy(proof_data.begin() + 6, proof_data.begin() + HEADER_SIZE, proof.zeta_bytes.begin());
    // Everything after the header is kept as is, with no length or content check.
    proof.proof.assign(proof_data.begin() + HEADER_SIZE, proof_data.end());
    return proof;
}

platform::Result<std::pair<PublicProofParams, ZKProof>> ZKProof::deserialize(const IncompleteBlockHeader& header,
                                                                            bool salted,
                                                                            std::span<const std::uint8_t> public_data,
                                                                            std::span<const std::uint8_t> proof_data) {
    // The public data is decoded first, so its error wins when both inputs are bad.
    PublicProofParams params = TRY(PublicProofParams::from_wire_bytes(header, salted, public_data));
    ZKProof proof = TRY(from_proof_data(proof_data));
    return std::pair<PublicProofParams, ZKProof>(std::move(params), std::move(proof));
}

}  // namespace holvex::api::proof
