// The fixed-layout records a peer sends: block header, mining configuration
// (current and version 1), periodic pattern, public data (current, salted or
// not, and version 1) and the ZK proof record (public data plus proof data,
// current and version 1). The first input byte picks the decoder, the rest is
// its input. Whatever a decoder accepts must encode and decode back to the
// same value.
#include <cstddef>
#include <cstdint>
#include <span>

#include "holvex/api/block_header.hpp"
#include "holvex/api/mining_configuration.hpp"
#include "holvex/api/periodic_pattern.hpp"
#include "holvex/api/public_params.hpp"
#include "holvex/api/zk_proof.hpp"
#include "holvex/v1/api/proof.hpp"
#include "fuzz/fuzz_job.hpp"

namespace {

namespace current = holvex::api::proof;
namespace v1 = holvex::v1::api::proof;

void require(bool condition) {
    if (!condition) __builtin_trap();
}

template <class Record>
void fixed_record(std::span<const std::uint8_t> in) {
    const auto value = Record::from_bytes(in);
    if (!value) return;
    const auto bytes = value->to_bytes();
    const auto again = Record::from_bytes(bytes);
    require(again && *again == *value);
}

void current_public_data(std::span<const std::uint8_t> in, bool salted) {
    const auto params = current::PublicProofParams::from_wire_bytes(lumra_fuzz::job_header(), salted, in);
    if (!params) return;
    const auto bytes = params->to_wire_bytes();
    require(bytes.has_value());
    const auto again = current::PublicProofParams::from_wire_bytes(lumra_fuzz::job_header(), salted, *bytes);
    require(again && *again == *params);
    (void)params->job_key();
    (void)params->commitment_hash(params->job_key());
}

void v1_public_data(std::span<const std::uint8_t> in) {
    if (in.size() != v1::PublicProofParams::SERIALIZED_SIZE) return;
    const std::span<const std::uint8_t, v1::PublicProofParams::SERIALIZED_SIZE> fixed(in.data(), in.size());
    const auto params = v1::PublicProofParams::from_bytes(lumra_fuzz::job_header(), fixed);
    if (!params) return;
    const auto bytes = params->to_bytes();
    const auto again = v1::PublicProofParams::from_bytes(lumra_fuzz::job_header(), bytes);
    require(again && *again == *params);
}

// Input: u16 little-endian length of the public data, the public data, then
// the proof data.
void zk_proof_record(std::span<const std::uint8_t> in, int kind) {
    if (in.size() < 2) return;
    const std::size_t length = std::min<std::size_t>(in[0] | std::size_t{in[1]} << 8, in.size() - 2);
    const auto public_data = in.subspan(2, length);
    const auto proof_data = in.subspan(2 + length);
    if (kind == 2) {
        if (public_data.size() != v1::PublicProofParams::SERIALIZED_SIZE) return;
        const std::span<const std::uint8_t, v1::PublicProofParams::SERIALIZED_SIZE> fixed(public_data.data(),
                                                                                         public_data.size());
        const auto record = v1::ZKProof::deserialize(lumra_fuzz::job_header(), fixed, proof_data);
        if (record) (void)record->second.zeta();
        return;
    }
    const auto record = current::ZKProof::deserialize(lumra_fuzz::job_header(), kind == 1, public_data, proof_data);
    if (!record) return;
    (void)record->second.zeta();
    const auto bytes = record->second.to_bytes();
    const auto again = current::ZKProof::from_proof_data(bytes);
    require(again && *again == record->second);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    const std::span<const std::uint8_t> in(data + 1, size - 1);
    switch (data[0] % 10) {
        case 0: fixed_record<current::IncompleteBlockHeader>(in); break;
        case 1: fixed_record<current::MiningConfiguration>(in); break;
        case 2: fixed_record<v1::MiningConfiguration>(in); break;
        case 3: fixed_record<current::PeriodicPattern>(in); break;
        case 4: current_public_data(in, false); break;
        case 5: current_public_data(in, true); break;
        case 6: v1_public_data(in); break;
        case 7: zk_proof_record(in, 0); break;
        case 8: zk_proof_record(in, 1); break;
        case 9: zk_proof_record(in, 2); break;
    }
    return 0;
}
