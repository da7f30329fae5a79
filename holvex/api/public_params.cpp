// PublicProofParams: the public-data wire form, its decoder and the
// public-data commitment.
#include "holvex/api/public_params.hpp"

#include <algorithm>

#include "holvex/api/check_messages.hpp"
#include "lumra_blake3/digest.hpp"
#include "platform/byte_io.hpp"
#include "platform/u256.hpp"

namespace holvex::api::proof {

namespace {

// 35 = 2 bytes of u16 expert_idx + 32 bytes of hash_routing + 1 count byte; the routing offsets
// add 4 bytes per expert on top.
constexpr std::size_t kMoETailFixed = 35;  // expert_idx, hash_routing and the count byte

}  // namespace

bool PublicProofParams::is_valid_wire_size(std::size_t length) {
    // The core form has exactly CORE_WIRE_SIZE bytes; any other accepted length must lie in the
    // MoE range.
    return length == CORE_WIRE_SIZE || (length >= MIN_MOE_WIRE_SIZE && length <= MAX_WIRE_SIZE);
}

platform::Result<std::vector<std::uint8_t>> PublicProofParams::to_wire_bytes() const {
    // Core layout: configuration bytes, hash A, hash B, jackpot hash (32 bytes each), then m, n,
    // t_rows and t_cols as u32.
    platform::ByteWriter w(CORE_WIRE_SIZE);
    w.raw(mining_config.to_bytes());
    w.raw(hash_a);
    w.raw(hash_b);
    w.raw(hash_jackpot);
    w.u32(m);
    w.u32(n);
    w.u32(t_rows);
    w.u32(t_cols);
    // The presence check runs after the core is written; on failure the written bytes are dropped
    // with the writer.
    if (moe.has_value() != mining_config.moe.has_value()) {
        return platform::fail("MoEParams presence must match mining_config.moe presence");
    }
    if (!moe) return std::move(w).take();

    if (moe->outer_indices.size() > MAX_OUTER_INDICES) {
        return platform::failf("outer_indices length {} exceeds max {}", moe->outer_indices.size(), MAX_OUTER_INDICES);
    }
    if (moe->routing_offsets.size() != mining_config.moe->e) {
        return platform::failf("routing_offsets length {} must equal the number of experts {}",
                               moe->routing_offsets.size(), mining_config.moe->e);
    }
    if (moe->routing_offsets.size() > MAX_NUM_EXPERTS) {
        return check_messages::condition_failed("moe.routing_offsets.len() <= Self::MAX_NUM_EXPERTS",
                                                fmt::format("({} vs {})", moe->routing_offsets.size(), MAX_NUM_EXPERTS));
    }
    w.u16(moe->expert_idx);
    for (const std::uint32_t offset : moe->routing_offsets) w.u32(offset);
    w.raw(moe->hash_routing);
    // The decoder reads this one count byte, then exactly that many u32 outer indices.
    w.u8(static_cast<std::uint8_t>(moe->outer_indices.size()));
    for (const std::uint32_t index : moe->outer_indices) w.u32(index);
    return std::move(w).take();
}

platform::Result<PublicProofParams> PublicProofParams::from_wire_bytes(const IncompleteBlockHeader& header, bool salted,
                                                                       std::span<const std::uint8_t> bytes) {
    if (bytes.size() < CORE_WIRE_SIZE) {
        return platform::failf("public_data too short: need at least {} bytes", CORE_WIRE_SIZE);
    }
    PublicProofParams params;
    params.header = header;
    params.salted = salted;
    platform::ByteReader r(bytes);
    params.mining_config = TRY(MiningConfiguration::from_bytes(TRY(r.raw(MiningConfiguration::SERIALIZED_SIZE))));
    params.hash_a = TRY(r.array<32>());
    params.hash_b = TRY(r.array<32>());
    params.hash_jackpot = TRY(r.array<32>());
    params.m = TRY(r.u32());
    params.n = TRY(r.u32());
    params.t_rows = TRY(r.u32());
    params.t_cols = TRY(r.u32());

    // Tail presence is decided by length alone and must agree with whether the configuration has
    // moe.
    if (bytes.size() == CORE_WIRE_SIZE) {
        if (params.mining_config.moe) {
            return platform::fail("mining_config selects GROUPED_GEMM but public_data has no MoE tail");
        }
    } else {
        if (!params.mining_config.moe) {
            return platform::fail("public_data has a MoE tail but mining_config is not GROUPED_GEMM");
        }
        const std::size_t e = params.mining_config.moe->e;
        if (e > MAX_NUM_EXPERTS) return platform::failf("number of experts {} exceeds maximum {}", e, MAX_NUM_EXPERTS);
        // For example, e = 8 gives 35 + 32 = 67 bytes before the outer indices; with 3 indices the
        // total must be CORE_WIRE_SIZE + 67 + 12.
        const std::size_t tail_fixed = kMoETailFixed + 4 * e;
        if (bytes.size() < CORE_WIRE_SIZE + tail_fixed) {
            return platform::failf("MoE public_data truncated (need {} bytes after core)", tail_fixed);
        }
        MoEParams tail;
        tail.expert_idx = TRY(r.u16());
        tail.routing_offsets.reserve(e);
        for (std::size_t i = 0; i < e; ++i) tail.routing_offsets.push_back(TRY(r.u32()));
        tail.hash_routing = TRY(r.array<32>());
        const std::size_t count = TRY(r.u8());
        if (count > MAX_OUTER_INDICES) {
            return platform::failf("outer_indices length {} exceeds max {}", count, MAX_OUTER_INDICES);
        }
        const std::size_t expected = CORE_WIRE_SIZE + tail_fixed + 4 * count;
        // The exact-length check also refuses trailing bytes after the last outer index.
        if (bytes.size() != expected) {
            return platform::failf("MoE public_data length mismatch: expected {} bytes, got {}", expected, bytes.size());
        }
        tail.outer_indices.reserve(count);
        for (std::size_t i = 0; i < count; ++i) tail.outer_indices.push_back(TRY(r.u32()));
        params.moe = std::move(tail);
    }

    if (!params.mining_config.rows_pattern.offset_is_valid(params.t_rows)) {
        return platform::fail("t_rows must be a valid offset for rows_pattern");
    }
    if (!params.mining_config.cols_pattern.offset_is_valid(params.t_cols)) {
        return platform::fail("t_cols must be a valid offset for cols_pattern");
    }
    // These bounds run after the pattern-offset checks, so t_rows = m reports the pattern or size
    // error the test expects.
    if (params.t_rows >= params.m) return platform::failf("t_rows={} must be < m={}", params.t_rows, params.m);
    if (params.t_cols >= params.n) return platform::failf("t_cols={} must be < n={}", params.t_cols, params.n);

    // Re-encoding must reproduce the input byte for byte, so every accepted public_data has
    // exactly one encoding; it also reruns to_wire_bytes' own checks, such as offsets count
    // against e.
    const auto again = TRY(params.to_wire_bytes());
    if (!std::equal(again.begin(), again.end(), bytes.begin(), bytes.end())) {
        return platform::failf("{} round-trip mismatch: deserialized form does not re-serialize to the original bytes",
                               "PublicProofParams");
    }
    return params;
}

platform::Result<std::array<trovek::field::GoldilocksField, 4>> PublicProofParams::public_data_commitment(
    const StageBytes& stages) const {
    const auto public_data = TRY(to_wire_bytes());
    // Hash input: the bytes 'V' and '2', the header, the wire public data, then the stage bytes;
    // any change to one of them changes the commitment.
    platform::ByteWriter input(2 + IncompleteBlockHeader::SERIALIZED_SIZE + public_data.size() + stages.size());
    input.u8('V');
    input.u8('2');
    input.raw(header.to_bytes());
    input.raw(public_data);
    input.raw(stages);
    const auto digest = lumra_blake3::hasher::blake3_digest(input.bytes());
    // The digest is read as a little-endian 256-bit integer before being split into field digits.
    return detail::to_base_p_digits(platform::u256_from_le(digest));
}

std::array<trovek::field::GoldilocksField, 4> detail::to_base_p_digits(const platform::U256& value) {
    using trovek::field::GoldilocksField;
    // 2^256 < 2 p^4, so one subtraction brings any 256-bit value below p^4.
    const platform::U256 p = GoldilocksField::ORDER;
    const platform::U256 p4 = p * p * p * p;
    platform::U256 x = value;
    if (x >= p4) x -= p4;
    std::array<GoldilocksField, 4> digits;
    for (auto& digit : digits) {
        // Digits come out least significant first: x = d0 + d1 p + d2 p^2 + d3 p^3 with each digit
        // below p; since x < p^4, x is 0 after the fourth division.
        digit = GoldilocksField(static_cast<std::uint64_t>(x % p));
        x /= p;
    }
    return digits;
}

}  // namespace holvex::api::proof
