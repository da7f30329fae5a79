// The statement half of a zero-knowledge proof from a peer: public data and
// proof data are decoded and checked up to, but not including, the verifier
// circuits (prepare_verification of versions 1, 2 and 3: statement rules,
// difficulty, stage parameters, zeta, the verifier's public values and the
// preprocessed columns).
//
// Input: byte 0 picks the version (its value mod 3: 0 is version 1, 1 is
// version 2, 2 is version 3, the salted one) and, with its top bit set, has
// bytes 1..5 (u32 little-endian) override the header's nbits, so that
// hostile difficulty bits reach the target arithmetic; then a u16
// little-endian length of the public data, the public data, and the proof
// data (its 22-byte header and any proof bytes, which this target never
// reads).
//
// Degree cap: a statement the verifier admits costs, under the sanitizers
// and on one thread, about 0.1 s at 13 STARK degree bits, 0.3 s at 17, 0.6 s
// at 18 and 1.4 s at 19, nearly all of it in the preprocessed columns. Valid
// statements of 18 or 19 degree bits are skipped: they run the code of the
// smaller degrees with longer loops, and would take most of a short run.
// Degrees above 19 are refused before the columns and stay in.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>

#include "fuzz/fuzz_job.hpp"
#include "holvex/api/sanity_checks.hpp"
#include "holvex/api/verify/verify_block.hpp"
#include "holvex/circuit/lumra_circuit_params.hpp"
#include "holvex/api/zk_proof.hpp"
#include "holvex/v1/api/proof.hpp"
#include "holvex/v1/api/sanity_checks.hpp"
#include "holvex/v1/api/verify_block.hpp"
#include "holvex/v1/circuit/lumra_circuit_params.hpp"
#include "platform/pool.hpp"

namespace {

namespace current = holvex::api::proof;
namespace v1 = holvex::v1::api::proof;

constexpr std::size_t kMaxFuzzedDegreeBits = 17;

bool over_cap(const platform::Result<std::size_t>& degree_bits) {
    return degree_bits && *degree_bits > kMaxFuzzedDegreeBits && *degree_bits <= 19;
}

// The statement's degree is only computed for statements that pass the
// statement rules (compiling assumes them).
bool over_cap(const v1::PublicProofParams& statement) {
    if (!holvex::v1::api::sanity_checks::public_params_sanity_check(statement)) return false;
    return over_cap(holvex::v1::circuit::lumra_circuit::stark_degree_bits(statement.compile().compiled));
}

bool over_cap(const current::PublicProofParams& statement) {
    if (!holvex::api::sanity_checks::public_params_sanity_check(statement)) return false;
    return over_cap(holvex::circuit::lumra_program::degree_bits(statement.compile()));
}

void version_1(std::optional<std::uint32_t> nbits, std::span<const std::uint8_t> public_data, std::span<const std::uint8_t> proof_data) {
    if (public_data.size() != v1::PublicProofParams::SERIALIZED_SIZE) return;
    const std::span<const std::uint8_t, v1::PublicProofParams::SERIALIZED_SIZE> fixed(public_data.data(),
                                                                                     public_data.size());
    const auto record = v1::ZKProof::deserialize(lumra_fuzz::job_header(), fixed, proof_data);
    if (!record || over_cap(record->first)) return;
    (void)holvex::v1::api::verify::prepare_verification(record->first, record->second, nbits.has_value(),
                                                              nbits.value_or(0));
}

void version_2_or_3(bool salted, std::optional<std::uint32_t> nbits, std::span<const std::uint8_t> public_data, std::span<const std::uint8_t> proof_data) {
    const auto record = current::ZKProof::deserialize(lumra_fuzz::job_header(), salted, public_data, proof_data);
    if (!record || over_cap(record->first)) return;
    (void)holvex::api::verify::prepare_verification(record->first, record->second, nbits);
}

}  // namespace

// One pool worker: the caller's thread runs every task, so a run is
// reproducible from its input alone.
extern "C" int LLVMFuzzerInitialize(int*, char***) {
    platform::pool::init(1);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    constexpr std::size_t kHead = 7;
    if (size < kHead) return 0;
    std::optional<std::uint32_t> nbits;
    if (data[0] & 0x80) {
        nbits = std::uint32_t{data[1]} | std::uint32_t{data[2]} << 8 | std::uint32_t{data[3]} << 16 |
                std::uint32_t{data[4]} << 24;
    }
    const std::size_t length = std::min<std::size_t>(data[5] | std::size_t{data[6]} << 8, size - kHead);
    const std::span<const std::uint8_t> public_data(data + kHead, length);
    const std::span<const std::uint8_t> proof_data(data + kHead + length, size - kHead - length);
    switch (data[0] % 3) {
        case 0: version_1(nbits, public_data, proof_data); break;
        case 1: version_2_or_3(false, nbits, public_data, proof_data); break;
        case 2: version_2_or_3(true, nbits, public_data, proof_data); break;
    }
    return 0;
}
