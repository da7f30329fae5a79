/*
 * Checks the public statement of a proof. Its wire form is a 164-byte core (configuration, three
 * 32-byte hashes, four u32 values), plus an MoE tail when the configuration has experts. The tests
 * cover the decoder's and encoder's refusals, the size rule and the public-data commitment. They
 * start from the dense and MoE fixtures, encode with to_wire_bytes and decode with
 * from_wire_bytes, which takes the header and salted flag separately because neither is in the
 * wire bytes. The commitment is compared with a direct BLAKE3 over the same bytes, split into
 * base-p Goldilocks digits.
 */
#include "holvex/api/public_params.hpp"

#include <blake3.h>
#include <gtest/gtest.h>

#include <numeric>
#include <string>
#include <vector>

#include "holvex/api/tests/fixtures.hpp"

namespace holvex::api::proof {
namespace {

using platform::U256;
using trovek::field::GoldilocksField;
using Bytes = std::vector<std::uint8_t>;
using testing_fixtures::dense_params;
using testing_fixtures::moe_params;

// Writes v little-endian into the four bytes at offset at, so the buffer must already have room
// for them.
void put_u32(Bytes& b, std::size_t at, std::uint32_t v) {
    for (std::size_t i = 0; i < 4; ++i) b[at + i] = static_cast<std::uint8_t>(v >> (8 * i));
}

TEST(PublicProofParams, DenseWireLayout) {
    const PublicProofParams p = dense_params();
    const auto wire = p.to_wire_bytes();
    ASSERT_TRUE(wire.has_value()) << wire.error().message();
    // 52 configuration bytes + three 32-byte hashes + four u32 values (m, n, t_rows, t_cols) =
    // 164.
    ASSERT_EQ(wire->size(), 164u);

    const auto config = p.mining_config.to_bytes();
    struct Field {
        std::size_t offset;
        Bytes bytes;
    };
    const std::vector<Field> fields = {
        {0, Bytes(config.begin(), config.end())},
        {52, Bytes(p.hash_a.begin(), p.hash_a.end())},
        {84, Bytes(p.hash_b.begin(), p.hash_b.end())},
        {116, Bytes(p.hash_jackpot.begin(), p.hash_jackpot.end())},
        {148, {0x00, 0x01, 0x00, 0x00}},  // m = 256
        {152, {0x80, 0x00, 0x00, 0x00}},  // n = 128
        {156, {0x10, 0x00, 0x00, 0x00}},  // t_rows = 16
        {160, {0x04, 0x00, 0x00, 0x00}},  // t_cols = 4
    };
    for (const auto& f : fields) {
        SCOPED_TRACE(f.offset);
        EXPECT_EQ(Bytes(wire->begin() + static_cast<std::ptrdiff_t>(f.offset),
                        wire->begin() + static_cast<std::ptrdiff_t>(f.offset + f.bytes.size())),
                  f.bytes);
    }
    // The header and salted flag are copied from p, because the wire carries neither.
    const auto decoded = PublicProofParams::from_wire_bytes(p.header, p.salted, *wire);
    ASSERT_TRUE(decoded.has_value()) << decoded.error().message();
    EXPECT_EQ(*decoded, p);
}

TEST(PublicProofParams, MoEWireLayout) {
    const PublicProofParams p = moe_params();  // e = 4, eight outer indices
    const auto wire = p.to_wire_bytes();
    ASSERT_TRUE(wire.has_value()) << wire.error().message();
    // The core of 164 plus the fixed tail parts 2 + 32 + 1 makes 199. Each expert offset and each
    // outer index adds 4 bytes: 199 + 16 + 32 = 247.
    ASSERT_EQ(wire->size(), 199u + 4 * 4 + 4 * 8);

    Bytes tail(wire->begin() + 164, wire->end());
    // The tail holds expert_idx as a u16, e routing offsets as u32, the 32-byte routing hash, a
    // one-byte count, then the outer indices as u32.
    Bytes expected(2 + 16 + 32 + 1 + 32, 0);
    expected[0] = 0x01;  // expert_idx u16
    expected[1] = 0x00;
    for (std::size_t i = 0; i < 4; ++i) put_u32(expected, 2 + 4 * i, p.moe->routing_offsets[i]);
    std::copy(p.moe->hash_routing.begin(), p.moe->hash_routing.end(), expected.begin() + 18);
    expected[50] = 8;
    for (std::size_t i = 0; i < 8; ++i) put_u32(expected, 51 + 4 * i, p.moe->outer_indices[i]);
    EXPECT_EQ(tail, expected);

    // The decoded statement takes its salted flag from the caller, so it must equal a copy with
    // the flag set.
    const auto decoded = PublicProofParams::from_wire_bytes(p.header, true, *wire);
    ASSERT_TRUE(decoded.has_value()) << decoded.error().message();
    PublicProofParams salted = p;
    salted.salted = true;
    EXPECT_EQ(*decoded, salted);
}

// A configuration with e experts and a tail of the given total length.
Bytes moe_wire(std::uint16_t e, std::size_t total_length, std::uint8_t count_byte) {
    PublicProofParams p = dense_params();
    p.mining_config.moe = MoEConfig{e, 1};
    Bytes b(total_length, 0);
    // A dense copy is encoded so the encoder does not refuse the missing tail. The MoE
    // configuration then overwrites the first 52 bytes, and the result is zero-padded or cut to
    // total_length.
    const auto core = [&] {
        PublicProofParams dense = p;
        dense.mining_config.moe.reset();
        auto bytes = *dense.to_wire_bytes();
        const auto config = p.mining_config.to_bytes();
        std::copy(config.begin(), config.end(), bytes.begin());
        return bytes;
    }();
    std::copy(core.begin(), core.begin() + static_cast<std::ptrdiff_t>(std::min(core.size(), total_length)), b.begin());
    // The count byte follows the core, expert_idx, the 4e offset bytes and the routing hash: 164 +
    // 2 + 4e + 32 = 198 + 4e, which is byte 202 for e = 1.
    const std::size_t count_at = 198 + 4 * std::size_t{e};
    if (count_at < total_length) b[count_at] = count_byte;
    return b;
}

TEST(PublicProofParams, DecoderRejections) {
    const PublicProofParams base = dense_params();
    const Bytes good = *base.to_wire_bytes();
    auto with_u32 = [&](std::size_t at, std::uint32_t v) {
        Bytes b = good;
        put_u32(b, at, v);
        return b;
    };
    Bytes dense_with_moe_config = good;
    // Byte 20 is the low byte of e, so the configuration asks for experts although no tail
    // follows.
    dense_with_moe_config[20] = 3;  // e = 3
    Bytes tail_without_moe = good;
    // One extra byte leaves a tail while e stays 0.
    tail_without_moe.push_back(0);
    Bytes bad_config = good;
    bad_config[6] = 1;

    struct Case {
        std::string name;
        Bytes bytes;
        std::string message;
    };
    // With e = 1 the tail needs 2 + 4 + 32 + 1 = 39 bytes, so 202 bytes is one short. With count 0
    // the total must be 164 + 39 = 203, so 207 mismatches. 203 + 4 * 129 matches a count of 129,
    // so only the limit of 128 fails.
    const std::vector<Case> cases = {
        {"empty", {}, "public_data too short: need at least 164 bytes"},
        {"163 bytes", Bytes(good.begin(), good.end() - 1), "public_data too short: need at least 164 bytes"},
        {"config error passed on", bad_config, "Invalid MMAType: 1"},
        {"moe config without tail", dense_with_moe_config, "mining_config selects GROUPED_GEMM but public_data has no MoE tail"},
        {"tail without moe config", tail_without_moe, "public_data has a MoE tail but mining_config is not GROUPED_GEMM"},
        {"too many experts", moe_wire(1025, 4807, 0), "number of experts 1025 exceeds maximum 1024"},
        {"truncated", moe_wire(1, 202, 0), "MoE public_data truncated (need 39 bytes after core)"},
        {"length mismatch", moe_wire(1, 207, 0), "MoE public_data length mismatch: expected 203 bytes, got 207"},
        {"count over max", moe_wire(1, 203 + 4 * 129, 129), "outer_indices length 129 exceeds max 128"},
        // rows pattern has period 8 and stride 1, length 8: 17 is no valid offset; cols period 4.
        {"t_rows offset", with_u32(156, 17), "t_rows must be a valid offset for rows_pattern"},
        {"t_cols offset", with_u32(160, 5), "t_cols must be a valid offset for cols_pattern"},
        {"t_rows = m", with_u32(156, 256), "t_rows=256 must be < m=256"},
        {"t_cols = n", with_u32(160, 128), "t_cols=128 must be < n=128"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto decoded = PublicProofParams::from_wire_bytes(base.header, false, c.bytes);
        ASSERT_FALSE(decoded.has_value());
        EXPECT_EQ(decoded.error().message(), c.message);
    }
    // e = 1, count byte 0, exactly 203 bytes: decodes with no outer indices.
    const auto minimal = PublicProofParams::from_wire_bytes(base.header, false, moe_wire(1, 203, 0));
    ASSERT_TRUE(minimal.has_value()) << minimal.error().message();
    EXPECT_TRUE(minimal->moe->outer_indices.empty());
    // One expert yields exactly one routing offset.
    EXPECT_EQ(minimal->moe->routing_offsets.size(), 1u);
}

TEST(PublicProofParams, EncoderRejections) {
    struct Case {
        std::string name;
        PublicProofParams params;
        std::string message;
    };
    std::vector<Case> cases;
    {
        PublicProofParams p = dense_params();
        p.moe = MoEParams{};
        cases.push_back({"tail without config", p, "MoEParams presence must match mining_config.moe presence"});
    }
    {
        PublicProofParams p = moe_params();
        p.moe.reset();
        cases.push_back({"config without tail", p, "MoEParams presence must match mining_config.moe presence"});
    }
    {
        PublicProofParams p = moe_params();
        p.moe->outer_indices.assign(129, 0);
        p.moe->routing_offsets.clear();  // also wrong, but reported after the outer indices
        cases.push_back({"outer indices", p, "outer_indices length 129 exceeds max 128"});
    }
    {
        PublicProofParams p = moe_params();
        p.moe->routing_offsets.pop_back();
        cases.push_back({"offset count", p, "routing_offsets length 3 must equal the number of experts 4"});
    }
    {
        // e and the offset count are both 1025, so they agree and only the maximum-expert check is
        // left to fail.
        PublicProofParams p = moe_params();
        p.mining_config.moe->e = 1025;
        p.moe->routing_offsets.assign(1025, 0);
        cases.push_back({"offsets over max", p,
                         "Condition failed: `moe.routing_offsets.len() <= Self::MAX_NUM_EXPERTS` (1025 vs 1024)"});
    }
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto wire = c.params.to_wire_bytes();
        ASSERT_FALSE(wire.has_value());
        EXPECT_EQ(wire.error().message(), c.message);
    }
}

TEST(PublicProofParams, WireSizes) {
    // The tested invalid sizes fall below 164, between the dense core and the smallest tail of
    // 199, or above the largest tail. That largest tail is 4807 = 199 + 4 * 1024 + 4 * 128.
    for (std::size_t n : {0u, 163u, 165u, 198u, 4808u}) EXPECT_FALSE(PublicProofParams::is_valid_wire_size(n)) << n;
    for (std::size_t n : {164u, 199u, 200u, 4807u}) EXPECT_TRUE(PublicProofParams::is_valid_wire_size(n)) << n;

    // The largest tail: 1024 experts and 128 outer indices.
    PublicProofParams p = moe_params();
    p.mining_config.moe->e = 1024;
    p.moe->routing_offsets.assign(1024, 7);
    p.moe->outer_indices.resize(128);
    std::iota(p.moe->outer_indices.begin(), p.moe->outer_indices.end(), 0u);
    const auto wire = p.to_wire_bytes();
    ASSERT_TRUE(wire.has_value());
    EXPECT_EQ(wire->size(), 4807u);
    const auto decoded = PublicProofParams::from_wire_bytes(p.header, false, *wire);
    ASSERT_TRUE(decoded.has_value()) << decoded.error().message();
    EXPECT_EQ(*decoded, p);
}

// Every single-byte change of a decodable input either fails to decode or
// decodes to something that re-encodes to the changed bytes.
TEST(PublicProofParams, MutatedInputsRoundTripOrFail) {
    for (const PublicProofParams& p : {dense_params(), moe_params()}) {
        const Bytes wire = *p.to_wire_bytes();
        for (std::size_t i = 0; i < wire.size(); ++i) {
            // Each byte is xored with its lowest bit, its highest bit and all bits. Decoding must
            // then fail or be exact, so it never accepts a byte it would write back differently.
            for (std::uint8_t flip : {0x01, 0x80, 0xff}) {
                Bytes b = wire;
                b[i] ^= flip;
                // salted is not part of the wire, so passing false cannot affect the comparison of
                // bytes.
                const auto decoded = PublicProofParams::from_wire_bytes(p.header, false, b);
                if (!decoded) continue;
                EXPECT_EQ(*decoded->to_wire_bytes(), b) << "byte " << i;
            }
        }
    }
}

// Recombines base-p digits, least significant first: d0 + d1 p + d2 p^2 + d3 p^3.
U256 from_digits(const std::array<GoldilocksField, 4>& d) {
    const U256 p = GoldilocksField::ORDER;
    return U256(d[0].canonical()) + U256(d[1].canonical()) * p + U256(d[2].canonical()) * p * p +
           U256(d[3].canonical()) * p * p * p;
}

TEST(PublicProofParams, BasePDigits) {
    const U256 p = GoldilocksField::ORDER;
    const U256 p4("0xfffffffc00000009fffffff000000012fffffff000000009fffffffc00000001");
    ASSERT_EQ(p4, p * p * p * p);
    const std::uint64_t pm1 = GoldilocksField::ORDER - 1;
    struct Case {
        U256 x;
        std::array<std::uint64_t, 4> digits;
    };
    // An x at or above p^4 is reduced once by p^4 before splitting, so p^4 + 5 gives {5, 0, 0, 0}.
    // One subtraction suffices because 2^256 is below 2 p^4.
    const std::vector<Case> cases = {
        {p4 + 5, {5, 0, 0, 0}},
        {p4 - 1, {pm1, pm1, pm1, pm1}},
        {p4, {0, 0, 0, 0}},
        {U256(1) + 2 * p + 3 * p * p + 4 * p * p * p, {1, 2, 3, 4}},
        // 2^256 - 1 - p^4, digits from Python integers.
        {std::numeric_limits<U256>::max(), {0xfffffffeull, 0xfffffffd00000006ull, 0xfffffffcfffffff9ull, 0x400000001ull}},
    };
    for (const auto& c : cases) {
        const auto d = detail::to_base_p_digits(c.x);
        for (std::size_t i = 0; i < 4; ++i) EXPECT_EQ(d[i].value, c.digits[i]) << c.x.str() << " digit " << i;
    }
}

// A one-shot BLAKE3 with a 32-byte output, used as a reference computed apart from the code under
// test.
std::array<std::uint8_t, 32> blake3_of(const Bytes& input) {
    blake3_hasher h;
    blake3_hasher_init(&h);
    blake3_hasher_update(&h, input.data(), input.size());
    std::array<std::uint8_t, 32> out;
    blake3_hasher_finalize(&h, out.data(), out.size());
    return out;
}

// Holds the values the commitment overload reads, with the same numbers as the stages array.
// stark_degree_bits is not among the six bytes, so its value 20 does not enter.
struct FakeCircuitParams {
    std::size_t stark_degree_bits = 20;
    std::size_t pow_bits_0 = 18, pow_bits_1 = 18, pow_bits_2 = 22;
    std::size_t rate_bits_0 = 1, rate_bits_1 = 3, rate_bits_2 = 7;
};

TEST(PublicProofParams, PublicDataCommitmentMatchesBlake3) {
    for (const PublicProofParams& p : {dense_params(), moe_params()}) {
        const StageBytes stages = {18, 18, 22, 1, 3, 7};
        const auto commitment = p.public_data_commitment(stages);
        ASSERT_TRUE(commitment.has_value());

        // The reference input is the tag bytes 'V' and '2', then the header bytes, the wire bytes
        // and the six stage bytes, in that order. The digest is read as a little-endian 256-bit
        // number.
        Bytes input = {'V', '2'};
        const auto header = p.header.to_bytes();
        input.insert(input.end(), header.begin(), header.end());
        const auto wire = *p.to_wire_bytes();
        input.insert(input.end(), wire.begin(), wire.end());
        input.insert(input.end(), stages.begin(), stages.end());
        const U256 x = platform::u256_from_le(blake3_of(input));

        for (const auto& digit : *commitment) EXPECT_LT(digit.value, GoldilocksField::ORDER);
        const U256 back = from_digits(*commitment);
        // The digits recompose to x, or to x - p^4 when the digest was at or above p^4.
        EXPECT_TRUE(back == x || back + U256("0xfffffffc00000009fffffff000000012fffffff000000009fffffffc00000001") == x);

        // The circuit-parameter overload hashes the low bytes of the six fields.
        const auto via_params = p.public_data_commitment(FakeCircuitParams{});
        ASSERT_TRUE(via_params.has_value());
        // Equality means the fields go in as pow_bits_0..2 and then rate_bits_0..2, the same order
        // as the stages array.
        EXPECT_EQ(*via_params, *commitment);
    }
}

TEST(PublicProofParams, PublicDataCommitmentBindsEveryInput) {
    const PublicProofParams p = moe_params();
    const StageBytes stages = {18, 18, 22, 2, 3, 7};
    const auto base = *p.public_data_commitment(stages);
    // Flipping the lowest bit of each stage byte in turn must change the commitment.
    for (std::size_t i = 0; i < stages.size(); ++i) {
        StageBytes changed = stages;
        changed[i] ^= 1;
        EXPECT_NE(*p.public_data_commitment(changed), base) << "stage byte " << i;
    }
    PublicProofParams header_changed = p;
    header_changed.header.merkle_root[31] ^= 1;
    EXPECT_NE(*header_changed.public_data_commitment(stages), base);
    PublicProofParams data_changed = p;
    data_changed.moe->outer_indices.back() += 1;
    EXPECT_NE(*data_changed.public_data_commitment(stages), base);
    // The salted flag is not on the wire and not part of the commitment.
    PublicProofParams salted = p;
    salted.salted = !p.salted;
    EXPECT_EQ(*salted.public_data_commitment(stages), base);

    // A statement the encoder refuses makes the commitment fail with the encoder's message.
    PublicProofParams broken = p;
    broken.moe.reset();
    const auto failed = broken.public_data_commitment(stages);
    ASSERT_FALSE(failed.has_value());
    EXPECT_EQ(failed.error().message(), "MoEParams presence must match mining_config.moe presence");
}

}  // namespace
}  // namespace holvex::api::proof
