/*
 * Checks the 52-byte encoding of a mining configuration. The standard example must encode and
 * decode both ways, and the MoE trailer values must round-trip. Each malformed input must fail
 * with a fixed message, in a fixed order of checks. Derived values must follow from the fields.
 * standard_config and standard_bytes describe the same configuration, so each test starts from a
 * known good record and changes only the part it tests.
 */
#include "holvex/api/mining_configuration.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace holvex::api::proof {
namespace {

using Bytes = std::vector<std::uint8_t>;

// rows: stride 1, length 4 (00 03 00 00 00 00); cols: (1, 2), (4, 2) (00 01 01 01 00 00).
MiningConfiguration standard_config() {
    MiningConfiguration c;
    c.common_dim = 4096;
    c.rank = 128;
    c.rows_pattern = *PeriodicPattern::from_bytes(Bytes{0, 3, 0, 0, 0, 0});
    c.cols_pattern = *PeriodicPattern::from_bytes(Bytes{0, 1, 1, 1, 0, 0});
    return c;
}

Bytes standard_bytes() {
    // As these bytes and the rejection cases show, common_dim is 4096 as a little-endian u32 and
    // rank 128 sits in bytes 4-5. The MMA type is a u16 in bytes 6-7, followed by the six-byte
    // rows pattern at 8 and the cols pattern at 14.
    const Bytes head = {0x00, 0x10, 0x00, 0x00, 0x80, 0x00, 0x00, 0x00, 0, 3, 0, 0, 0, 0, 0, 1, 1, 1, 0, 0};
    Bytes b(52, 0);  // the trailer: no MoE part, reserved zeros
    std::copy(head.begin(), head.end(), b.begin());
    return b;
}

TEST(MiningConfiguration, StandardByteExample) {
    const auto bytes = standard_config().to_bytes();
    EXPECT_EQ(Bytes(bytes.begin(), bytes.end()), standard_bytes());
    const auto decoded = MiningConfiguration::from_bytes(standard_bytes());
    ASSERT_TRUE(decoded.has_value()) << decoded.error().message();
    EXPECT_EQ(*decoded, standard_config());
    EXPECT_FALSE(decoded->moe.has_value());
    // Both values are 4 here, and each pattern holds four indices (0..3 and 0, 1, 4, 5).
    EXPECT_EQ(decoded->hash_tile_h(), 4u);
    EXPECT_EQ(decoded->hash_tile_w(), 4u);
}

TEST(MiningConfiguration, MoETrailer) {
    struct Case {
        Bytes trailer;  // bytes 20..24
        std::optional<MoEConfig> moe;
    };
    const std::vector<Case> cases = {
        {{5, 0, 2, 0}, MoEConfig{5, 2}},
        {{5, 0, 0, 0}, MoEConfig{5, 0}},
        {{0, 4, 0xff, 0xff}, MoEConfig{1024, 0xffff}},
        {{0, 0, 0, 0}, std::nullopt},
    };
    for (const auto& c : cases) {
        Bytes b = standard_bytes();
        // Bytes 20-21 carry e and bytes 22-23 carry top_k, both as little-endian u16, so {0, 4}
        // gives 1024. e = 0 with top_k = 0 decodes to no MoE part, and re-encoding must reproduce
        // the bytes exactly.
        std::copy(c.trailer.begin(), c.trailer.end(), b.begin() + 20);
        const auto decoded = MiningConfiguration::from_bytes(b);
        ASSERT_TRUE(decoded.has_value()) << decoded.error().message();
        EXPECT_EQ(decoded->moe, c.moe);
        const auto again = decoded->to_bytes();
        EXPECT_EQ(Bytes(again.begin(), again.end()), b);
    }
}

TEST(MiningConfiguration, DecoderRejections) {
    struct Case {
        std::string name;
        Bytes bytes;
        std::string message;
    };
    auto with = [](std::size_t offset, std::uint8_t value, Bytes b = standard_bytes()) {
        b[offset] = value;
        return b;
    };
    // The length is checked first. The MMA type is a little-endian u16, so byte 7 = 1 reports 256.
    // Byte 22 sets top_k while e in bytes 20-21 stays 0.
    const std::vector<Case> cases = {
        {"short", Bytes(44, 0), "Expected 52 bytes, got 44"},
        {"long", Bytes(53, 0), "Expected 52 bytes, got 53"},
        {"mma type", with(6, 1), "Invalid MMAType: 1"},
        {"mma type high byte", with(7, 1), "Invalid MMAType: 256"},
        // The MMA type is looked at before the (also broken) rows pattern.
        {"mma before patterns", with(6, 1, with(9, 0, with(10, 3))), "Invalid MMAType: 1"},
        {"rows pattern", with(10, 5), "Using non-canonical representation"},
        {"cols pattern", with(15, 3, with(16, 0, with(17, 3))), "A single stride must not be broken"},
        {"reserved", with(51, 1), "Reserved trailer bytes must be zero"},
        {"reserved first", with(24, 0x80), "Reserved trailer bytes must be zero"},
        // A broken pattern reports before the reserved bytes are looked at.
        {"pattern before reserved", with(51, 1, with(10, 5)), "Using non-canonical representation"},
        {"top_k without e", with(22, 2), "top_k must be 0 when e == 0 (non-MoE)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto decoded = MiningConfiguration::from_bytes(c.bytes);
        ASSERT_FALSE(decoded.has_value());
        EXPECT_EQ(decoded.error().message(), c.message);
    }
}

TEST(MiningConfiguration, DerivedValues) {
    MiningConfiguration c = standard_config();
    c.common_dim = 1000;
    c.rank = 64;
    // The result rounds down to a multiple of rank: 1000 / 64 = 15 and 15 * 64 = 960. Rank 0
    // yields 0 instead of dividing by zero.
    EXPECT_EQ(c.rounded_common_dim(), 960u);
    c.rank = 0;
    EXPECT_EQ(c.rounded_common_dim(), 0u);
    EXPECT_EQ(tensor_dtype(MMAType::Int7xInt7ToInt32), "int8");
    EXPECT_EQ(static_cast<std::uint16_t>(MMAType::Int7xInt7ToInt32), 0);
}

}  // namespace
}  // namespace holvex::api::proof
