// MiningConfiguration: the 52-byte form and its decoder.
#include "holvex/api/mining_configuration.hpp"

#include <algorithm>

#include "platform/byte_io.hpp"

namespace holvex::api::proof {

// The enum has a single member, so every MMA type maps to the same name.
std::string_view tensor_dtype(MMAType) { return "int8"; }

std::array<std::uint8_t, MiningConfiguration::SERIALIZED_SIZE> MiningConfiguration::to_bytes() const {
    platform::ByteWriter w(SERIALIZED_SIZE);
    w.u32(common_dim);
    w.u16(rank);
    // A 0 is written here whatever mma_type holds.
    w.u16(0);  // the only MMA type
    w.raw(rows_pattern.to_bytes());
    w.raw(cols_pattern.to_bytes());
    // Without moe, both e and top_k are written as 0, which is the only non-MoE form that
    // from_bytes accepts.
    w.u16(moe ? moe->e : 0);
    w.u16(moe ? moe->top_k : 0);
    // The writer covers bytes 0..23, and out is zero-initialised, so bytes 24..51 stay zero.
    std::array<std::uint8_t, SERIALIZED_SIZE> out{};  // the reserved tail stays zero
    std::copy(w.bytes().begin(), w.bytes().end(), out.begin());
    return out;
}

platform::Result<MiningConfiguration> MiningConfiguration::from_bytes(std::span<const std::uint8_t> bytes) {
    if (bytes.size() != SERIALIZED_SIZE) return platform::failf("Expected {} bytes, got {}", SERIALIZED_SIZE, bytes.size());
    platform::ByteReader r(bytes);
    MiningConfiguration config;
    config.common_dim = TRY(r.u32());
    config.rank = TRY(r.u16());
    const std::uint16_t mma = TRY(r.u16());
    if (mma != 0) return platform::failf("Invalid MMAType: {}", mma);
    // Each pattern is decoded from its own 6 bytes and is rejected unless it is in canonical form.
    config.rows_pattern = TRY(PeriodicPattern::from_bytes(TRY(r.raw(PeriodicPattern::SERIALIZED_SIZE))));
    config.cols_pattern = TRY(PeriodicPattern::from_bytes(TRY(r.raw(PeriodicPattern::SERIALIZED_SIZE))));
    const std::uint16_t e = TRY(r.u16());
    const std::uint16_t top_k = TRY(r.u16());
    // The 28 bytes after offset 24 are the reserved tail and must all be zero.
    const auto reserved = TRY(r.raw(r.remaining()));
    if (std::any_of(reserved.begin(), reserved.end(), [](std::uint8_t b) { return b != 0; })) {
        return platform::fail("Reserved trailer bytes must be zero");
    }
    // Any e > 0 makes a MoE job, even with top_k 0, while e = 0 requires top_k 0 so that a non-MoE
    // job has one encoding.
    if (e > 0) {
        config.moe = MoEConfig{e, top_k};
    } else if (top_k != 0) {
        return platform::fail("top_k must be 0 when e == 0 (non-MoE)");
    }
    // Every field is checked above, so this fails only if to_bytes and this decoder disagree on
    // the layout.
    const auto again = config.to_bytes();
    if (!std::equal(again.begin(), again.end(), bytes.begin(), bytes.end())) {
        return platform::failf("{} round-trip mismatch: deserialized form does not re-serialize to the original bytes",
                               "MiningConfiguration");
    }
    return config;
}

}  // namespace holvex::api::proof
